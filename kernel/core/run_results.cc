// The results of a run: model scalars in write order, then the kernel's
// own scalars over the whole run and their window copies, statistics (the
// whole run's, then the window's), vectors, messages and the packet
// accounting.
#include <map>
#include <tuple>

#include <fmt/core.h>

#include "core/run.h"

namespace cellsim::core {

// Turns the packet's place, process and index into text, for the error in owned() and the list of
// live packets in collect(). What index means depends on the place: a stream or a subqueue.
std::string Run::place_of(const KernelPacket& pk) const {
    // The conditional makes a temporary string, not a reference to the path; binding it to a const
    // reference keeps it alive to the end of the function.
    const std::string& who = pk.process >= 0 ? procs_[pk.process].path : std::string("?");
    switch (pk.place) {
        case PacketPlace::Owned: return fmt::format("owned by {}", who);
        case PacketPlace::InTransit: return fmt::format("in transit to input stream {} of {}", pk.index, who);
        case PacketPlace::Input: return fmt::format("in input stream {} of {}", pk.index, who);
        case PacketPlace::Subqueue: return fmt::format("in subqueue {} of {}", pk.index, who);
    }
    return "?";
}

RunResults Run::collect() {
    RunResults r;
    r.status = status_;
    r.end_time = now_;
    r.events = delivered_;
    r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    r.process_errors = process_errors_;
    r.scalars = stats_.scalars();

    // Kernel scalars. Subqueues only when they ever held a packet: a
    // 256-cell controller would otherwise add hundreds of zero lines.
    for (const Process& p : procs_) {
        for (size_t q = 0; q < p.subqueues.size(); ++q) {
            const Subqueue& s = p.subqueues[q];
            if (s.peak() == 0) continue;
            r.scalars.push_back(
                {p.path, fmt::format("Subqueue {}.Mean Occupancy (packets)", q), s.time_average(now_), true});
            r.scalars.push_back(
                {p.path, fmt::format("Subqueue {}.Peak Occupancy (packets)", q), static_cast<double>(s.peak()), true});
            r.scalars.push_back({p.path, fmt::format("Subqueue {}.Packets Inserted (packets)", q),
                                 static_cast<double>(s.inserted()), true});
            r.scalars.push_back({p.path, fmt::format("Subqueue {}.Packets Removed At Once (packets)", q),
                                 static_cast<double>(s.removed_at_once()), true});
        }
        for (size_t i = 0; i < p.inputs.size(); ++i)
            if (p.inputs[i].connected)
                r.scalars.push_back({p.path, fmt::format("Input Stream {}.Packets Received (packets)", i),
                                     static_cast<double>(p.inputs[i].received), true});
        for (size_t o = 0; o < p.outputs.size(); ++o)
            if (p.outputs[o].dest >= 0)
                r.scalars.push_back({p.path, fmt::format("Output Stream {}.Packets Sent (packets)", o),
                                     static_cast<double>(p.outputs[o].sent), true});
    }

    window_scalars(r);
    r.series = series_;

    for (const Statistic& s : stats_.all()) {
        r.statistics.push_back(s.summary(now_));
        if (opt_.record_vectors) r.vectors.push_back(s.vector());
    }
    window_statistics(r);
    r.messages = messages_;
    r.error_lines = error_lines_;

    r.packets_created = pool_.created();
    r.packets_destroyed = pool_.destroyed();
    // Grouped by process, then place, then stream or subqueue: a fixed order.
    std::map<std::tuple<int, int, int>, std::pair<std::string, uint64_t>> alive;
    pool_.for_each_alive([&](const KernelPacket& pk) {
        auto& entry = alive[{pk.process, static_cast<int>(pk.place), pk.index}];
        if (entry.second++ == 0) entry.first = place_of(pk);
    });
    uint64_t counted = 0;
    for (const auto& [key, where] : alive) {
        r.packets_alive.push_back(fmt::format("{}: {}", where.first, where.second));
        counted += where.second;
    }
    // Consistency check: the pool's counters and its packets must agree.
    if (counted != pool_.alive())
        r.error_lines.push_back(
            fmt::format("kernel packet accounting is inconsistent: {} created, {} destroyed, {} alive", pool_.created(),
                        pool_.destroyed(), counted));

    for (const LoadedLibrary* lib : libs_) r.library_versions.emplace_back(lib->name(), lib->path());
    return r;
}

}  // namespace cellsim::core

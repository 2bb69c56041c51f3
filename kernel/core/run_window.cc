// The statistics window and the sampled series: the models' counters read
// by name through each process model's svar entry point, the warm-up from
// which the window's copies of the kernel's scalars and statistics count,
// and the samples taken every series interval.
//
// Names: a plain name covers the whole run, the kernel's as the models';
// every value over the window is recorded as "<name> (window)". Every run
// has a window: from the warm-up, or the whole run without one.
//
// Timing: a mark at time t (the warm-up, a sample) sees the state after
// every event before t and before any event at t, so the window holds the
// events at times >= warm-up; the last row of a series is the state at the
// end of the run (every event up to the duration). The loop checks one
// time per event against the next mark; without a window or a series that
// mark is infinite and nothing here runs.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "core/run.h"

namespace cellsim::core {

double Run::counter_value(const StateCounter& c) const {
    if (c.frozen) return c.at_end;
    if (c.type == FieldType::Double) return *static_cast<const double*>(c.where);
    return static_cast<double>(*static_cast<const int*>(c.where));
}

void Run::freeze_counters() {
    for (StateCounter& c : counters_) {
        c.at_end = counter_value(c);
        c.frozen = true;
    }
}

void Run::setup_window() {
    const Settings& sim = sc_.sim;
    if (sim.warmup_auto && !(sim.series_interval > 0))
        throw ScenarioError(
            fmt::format("{}warmup = \"auto\" finds the warm-up in the sampled series: give "
                        "series_interval too",
                        sim.pos.prefix()));
    // The process's own block, as its process model resolves the name.
    auto resolve = [&](Process& p, const std::string& name) -> void* {
        if (!p.created || p.entry.svar == nullptr) return nullptr;
        current_ = &p;
        SimI_Mod_State_Ptr = p.block;
        void* ptr = nullptr;
        p.entry.svar(p.block, name.c_str(), &ptr);
        current_ = nullptr;
        SimI_Mod_State_Ptr = nullptr;
        return ptr;
    };
    if (sc_.counters_declared) {
        for (const CounterDecl& c : sc_.counters) {
            Process* found = nullptr;
            for (Process& p : procs_) found = p.path == c.module ? &p : found;
            void* ptr = found != nullptr ? resolve(*found, c.name) : nullptr;
            if (ptr == nullptr)
                throw ScenarioError(fmt::format("{}[counters]: process model \"{}\" of {} has no state variable \"{}\"",
                                                c.pos.prefix(), found != nullptr ? found->model : "?", c.module,
                                                c.name));
            counters_.push_back({found->index, c.name, c.type, ptr});
        }
    } else {
        for (Process& p : procs_)
            for (const std::string& name : default_counter_names())
                if (void* ptr = resolve(p, name)) counters_.push_back({p.index, name, FieldType::Int, ptr});
    }

    // A duration cut below the warm-up (--duration on a scenario that has
    // one) leaves no window: nothing windowed is recorded, and the run's
    // table says why (the scenario file itself cannot say so: its loader
    // refuses such a warm-up).
    if (sim.warmup > 0 && sim.warmup < sim.duration) warmup_at_ = sim.warmup;
    // No warm-up: the window is the whole run (the counters start at 0 and
    // nothing opens later), so windowed metrics work with warmup = 0 too.
    if (!sim.warmup_auto && sim.warmup == 0) window_open_ = true;
    if (sim.series_interval > 0 && opt_.cell_series)
        for (Process& p : procs_) {
            const auto table = [&](const char* name) { return static_cast<const int*>(resolve(p, name)); };
            CellTables t{p.index, table("cell_nb"), table("cell_newcall_drops"), table("cell_handover_drops"),
                         table("cell_other_calls")};
            if (t.cell_nb && t.newcall_drops && t.handover_drops && t.other_calls && !p.subqueues.empty())
                cell_tables_.push_back(t);
        }
    // The first sample is at 0, after the begin-simulation interrupts.
    next_mark_ = std::min(warmup_at_, sim.series_interval > 0 ? 0.0 : warmup_at_);
}

// The columns: the counters, each process's streams and occupancy, then
// per cell of each cell controller its calls of class 0 and of the other
// class, and its new-call and handover drops so far (at most one cell per
// subqueue, and the 256 of the tables).
void Run::start_series() {
    if (!(sc_.sim.series_interval > 0)) return;
    std::vector<SampledSeries::Column> cols;
    for (const StateCounter& c : counters_) cols.push_back({procs_[c.process].path, c.name});
    for (const Process& p : procs_) {
        for (size_t i = 0; i < p.inputs.size(); ++i)
            if (p.inputs[i].connected)
                cols.push_back({p.path, fmt::format("Input Stream {}.Packets Received (packets)", i)});
        if (!p.subqueues.empty()) cols.push_back({p.path, "Total Occupancy (packets)"});
    }
    for (CellTables& t : cell_tables_) {
        const Process& p = procs_[t.process];
        t.cells = std::min<size_t>(
            {static_cast<size_t>(std::max(*t.cell_nb, 0)), p.subqueues.size(), cell_series_max_cells});
        for (size_t cell = 0; cell < t.cells; ++cell)
            for (const char* what : cell_series_names) cols.push_back({p.path, fmt::format("Cell {}.{}", cell, what)});
    }
    series_ = std::make_shared<SampledSeries>(std::move(cols));
}

void Run::take_sample(double time) {
    double row[512];
    std::vector<double> big;
    double* v = row;
    if (series_->columns().size() > 512) {
        big.resize(series_->columns().size());
        v = big.data();
    }
    size_t k = 0;
    for (const StateCounter& c : counters_) v[k++] = counter_value(c);
    for (const Process& p : procs_) {
        for (const InputPort& in : p.inputs)
            if (in.connected) v[k++] = static_cast<double>(in.received);
        if (!p.subqueues.empty()) {
            size_t total = 0;
            for (const Subqueue& q : p.subqueues) total += q.size();
            v[k++] = static_cast<double>(total);
        }
    }
    for (const CellTables& t : cell_tables_) {
        const Process& p = procs_[t.process];
        for (size_t cell = 0; cell < t.cells; ++cell) {
            const double other = t.other_calls[cell];
            v[k++] = static_cast<double>(p.subqueues[cell].size()) - other;
            v[k++] = other;
            v[k++] = t.newcall_drops[cell];
            v[k++] = t.handover_drops[cell];
        }
    }
    series_->append(time, v);
}

void Run::open_window(double time) {
    window_open_ = true;
    for (StateCounter& c : counters_) c.at_warmup = counter_value(c);
    stats_.open_window(time);
    for (Process& p : procs_) {
        for (Subqueue& q : p.subqueues) q.open_window(time);
        for (InputPort& in : p.inputs) in.received_before_window = in.received;
        for (OutputPort& out : p.outputs) out.sent_before_window = out.sent;
    }
}

void Run::pass_marks(double time) {
    const double interval = sc_.sim.series_interval;
    while (next_mark_ <= time) {
        const double mark = next_mark_;
        const bool sampled = series_ && mark == static_cast<double>(next_sample_) * interval;
        if (sampled) {
            take_sample(mark);
            ++next_sample_;
        }
        if (mark == warmup_at_) {
            open_window(mark);
            warmup_at_ = std::numeric_limits<double>::infinity();
        }
        // A sample due at the duration is the end row, taken after the loop.
        const double sample = static_cast<double>(next_sample_) * interval;
        next_mark_ = std::min(series_ && sample < sc_.sim.duration ? sample : std::numeric_limits<double>::infinity(),
                              warmup_at_);
        // Many samples may fall between two events: Ctrl-C is heard here
        // too.
        if (sampled && (next_sample_ & 4095) == 0 && interrupt_requested()) return;
    }
}

// The windowed values of the counters and of the kernel's own scalars, as
// "<name> (window)" beside the whole-run ones; the kernel's for the same
// subqueues and streams as the whole-run scalars (run_results.cc).
void Run::window_scalars(RunResults& r) const {
    r.window_start = window_open_ ? sc_.sim.warmup : std::numeric_limits<double>::quiet_NaN();
    if (!window_open_) return;
    r.scalars.push_back({"simulation", "warm-up (s)", sc_.sim.warmup, true});
    for (const StateCounter& c : counters_)
        r.scalars.push_back({procs_[c.process].path, c.name + " (window)", counter_value(c) - c.at_warmup, true});
    for (const Process& p : procs_) {
        for (size_t q = 0; q < p.subqueues.size(); ++q) {
            const Subqueue& s = p.subqueues[q];
            if (s.peak() == 0) continue;
            r.scalars.push_back({p.path, fmt::format("Subqueue {}.Mean Occupancy (packets) (window)", q),
                                 s.window_time_average(now_), true});
            r.scalars.push_back({p.path, fmt::format("Subqueue {}.Peak Occupancy (packets) (window)", q),
                                 static_cast<double>(s.window_peak()), true});
            r.scalars.push_back({p.path, fmt::format("Subqueue {}.Packets Inserted (packets) (window)", q),
                                 static_cast<double>(s.window_inserted()), true});
            r.scalars.push_back({p.path, fmt::format("Subqueue {}.Packets Removed At Once (packets) (window)", q),
                                 static_cast<double>(s.window_removed_at_once()), true});
        }
        for (size_t i = 0; i < p.inputs.size(); ++i)
            if (p.inputs[i].connected)
                r.scalars.push_back({p.path, fmt::format("Input Stream {}.Packets Received (packets) (window)", i),
                                     static_cast<double>(p.inputs[i].received - p.inputs[i].received_before_window),
                                     true});
        for (size_t o = 0; o < p.outputs.size(); ++o)
            if (p.outputs[o].dest >= 0)
                r.scalars.push_back({p.path, fmt::format("Output Stream {}.Packets Sent (packets) (window)", o),
                                     static_cast<double>(p.outputs[o].sent - p.outputs[o].sent_before_window), true});
    }
}

// Every statistic's summary over the window, "<name> (window)", after the
// whole-run summaries.
void Run::window_statistics(RunResults& r) const {
    if (!window_open_) return;
    for (const Statistic& s : stats_.all()) r.statistics.push_back(s.window_summary(now_));
}

}  // namespace cellsim::core

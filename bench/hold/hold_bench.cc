// The hold benchmark: K pending events, each one that runs schedules one
// more at an exponential distance, through the real kernel and a real
// model plug-in (core_hold). Reports events per second of wall time for
// K = 10, 1 000 and 100 000: one warm-up run, then the mean and standard
// deviation over repeated runs. Also counts the heap allocations a run
// makes (global operator new, plain and aligned, which the kernel's
// containers use) and shows them per event: set-up allocates, the event
// loop must not.
//
// Two workloads per K: "events", the bare hold model, and "packets", where
// every self event also creates a packet, sets a field, queues it in a
// subqueue of 8, takes the head out, reads it and sends it to a second
// module, whose arrival gets, identifies and destroys it (about half the
// events are then arrivals). The second shows what packet handles cost.
// A third, "numbered", is "packets" with the field set and read by its
// resolved number (prim_pk_nfd_field) instead of by name.
//
// With the "events" workload the same holds also run in two bare loops
// (bare_loops.h: a std::priority_queue and a 4-ary heap, the draws and
// nothing else), each repetition in turn with the kernel's, and a last
// table gives the kernel's nanoseconds per event against theirs.
//
//   bench_hold [--work events|packets|numbered] [events-per-run] [repetitions] [K ...]
//
// Pin it to one core (taskset -c 3 bench_hold) and compare medians of
// several invocations: on a shared machine one run's figure moves by 20 %.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bare_loops.h"
#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

// The replacement pair is malloc/free on both sides; GCC cannot see that
// through the inlined standard containers and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The event set's cache-line-aligned storage.
void* operator new(std::size_t n, std::align_val_t a) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(a);
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

constexpr int queued_packets = 8;

enum class Work { Events, Packets, Numbered };
const char* const work_names[] = {"events", "packets", "numbered"};

cellsim::Scenario hold_scenario(int k, double events, Work work) {
    const bool packets = work != Work::Events;
    using namespace cellsim;
    Scenario sc;
    sc.sim.libraries = {"core_hold"};
    sc.sim.model_dirs = {CELLSIM_HOLD_PLUGIN_DIR};
    sc.sim.seed = 1;
    // Mean distance K: about one self event per unit of simulated time,
    // and as many arrivals with packets.
    sc.sim.duration = packets ? events / 2 : events;
    Module m;
    m.name = "hold";
    m.process = "core_hold";
    m.attributes = {{"K", int64_t{k}, {}},
                    {"Mean", static_cast<double>(k), {}},
                    {"Packets", int64_t{packets ? queued_packets : 0}, {}},
                    {"Field Numbers", int64_t{work == Work::Numbered}, {}}};
    Node node{"n", {}, {}, {}};
    if (packets) {
        m.kind = ModuleKind::Queue;
        m.subqueues = 1;
        sc.formats.push_back(PacketFormat{"hold", {{"n", FieldType::Int}}, {}});
        // A stream may not lead back to its own module: a second core_hold
        // with no events of its own takes the packets.
        Module sink;
        sink.name = "sink";
        sink.process = "core_hold";
        sink.attributes = {
            {"K", int64_t{0}, {}}, {"Mean", 1.0, {}}, {"Packets", int64_t{0}, {}}, {"Field Numbers", int64_t{0}, {}}};
        node.modules.push_back(sink);
        Stream out;
        out.from = Endpoint{"n", "hold", 0, {}};
        out.to = Endpoint{"n", "sink", 0, {}};
        sc.streams.push_back(out);
    }
    node.modules.insert(node.modules.begin(), m);
    sc.nodes.push_back(node);
    return sc;
}

double events_per_second(const cellsim::Scenario& sc, uint64_t* events, uint64_t* allocs) {
    const uint64_t a0 = allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    cellsim::RunResults r = cellsim::run_simulation(sc, cellsim::RunOptions{});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.status != cellsim::RunStatus::Completed) {
        std::fprintf(stderr, "bench_hold: the run did not complete (%s)\n", cellsim::run_status_name(r.status));
        std::exit(1);
    }
    *events = r.events;
    *allocs = allocations.load() - a0;
    return static_cast<double>(r.events) / wall;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Work> works{Work::Events, Work::Packets, Work::Numbered};
    int a = 1;
    if (argc > 2 && std::strcmp(argv[1], "--work") == 0) {
        works.clear();
        for (int w = 0; w < 3; ++w)
            if (std::strcmp(argv[2], work_names[w]) == 0) works.push_back(static_cast<Work>(w));
        if (works.empty()) {
            std::fprintf(stderr, "bench_hold: --work takes events, packets or numbered, not \"%s\"\n", argv[2]);
            return 2;
        }
        a = 3;
    }
    const double events = argc > a ? std::atof(argv[a]) : 2e6;
    const int reps = argc > a + 1 ? std::atoi(argv[a + 1]) : 5;
    std::vector<int> ks{10, 1000, 100000};
    if (argc > a + 2) ks.clear();
    for (int i = a + 2; i < argc; ++i) ks.push_back(std::atoi(argv[i]));
    std::printf("%10s %8s %12s %16s %12s %14s %16s %16s\n", "K", "work", "events/run", "events/s (mean)", "spread (sd)",
                "allocs/event", "events/s median", "events/s best");
    struct Bare {
        int k;
        double kernel, pq, four;  // median events per second
    };
    std::vector<Bare> bare_rows;
    double checksum = 0;
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (int k : ks)
        for (Work work : works) {
            const cellsim::Scenario sc = hold_scenario(k, events, work);
            uint64_t n = 0, allocs = 0;
            events_per_second(sc, &n, &allocs);  // warm-up: library load, page faults
            const bool bare = work == Work::Events;
            std::vector<double> rates, pq, four;
            for (int i = 0; i < reps; ++i) {
                rates.push_back(events_per_second(sc, &n, &allocs));
                if (!bare) continue;
                pq.push_back(bare::events_per_second<bare::PriorityQueue>(k, n, &checksum));
                four.push_back(bare::events_per_second<bare::FourAryHeap>(k, n, &checksum));
            }
            double mean = 0, var = 0;
            for (double r : rates) mean += r / reps;
            for (double r : rates) var += (r - mean) * (r - mean) / (reps > 1 ? reps - 1 : 1);
            std::vector<double> sorted = rates;
            std::sort(sorted.begin(), sorted.end());
            std::printf("%10d %8s %12llu %16.3e %11.1f%% %14.2e %16.3e %16.3e\n", k, work_names[static_cast<int>(work)],
                        static_cast<unsigned long long>(n), mean, 100.0 * std::sqrt(var) / mean,
                        static_cast<double>(allocs) / static_cast<double>(n), sorted[sorted.size() / 2], sorted.back());
            if (bare) bare_rows.push_back(Bare{k, median(rates), median(pq), median(four)});
        }
    if (!bare_rows.empty()) {
        std::printf("\nthe kernel's hold against the bare loops, ns per event (medians; ratio: kernel over bare)\n");
        std::printf("%10s %10s %16s %10s %12s %10s\n", "K", "kernel", "priority_queue", "ratio", "4-ary heap", "ratio");
        for (const Bare& b : bare_rows)
            std::printf("%10d %10.1f %16.1f %9.2fx %12.1f %9.2fx\n", b.k, 1e9 / b.kernel, 1e9 / b.pq, b.pq / b.kernel,
                        1e9 / b.four, b.four / b.kernel);
    }
    __asm__ volatile("" : : "g"(checksum) : "memory");  // keeps the bare loops' results live
    return 0;
}

// The cell controller in whole runs of TARQ_subnet-scenario1, on fixtures
// small enough that every counter can be worked out by hand, plus busy runs
// for the rules that only show over many calls.
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/source/tarq_run.h"

namespace {

using tarq_test::fixture;
using tarq_test::queue_stat_names;
using tarq_test::run;
using tarq_test::scalar;
using tarq_test::scalars;

const std::string tiny = fixture("tarq_tiny.toml");
const std::string busy = fixture("tarq_busy.toml");

void expect_queue_scalars(const cellsim::RunResults& r, const std::vector<double>& want, const std::string& what) {
    const auto got = scalars(r, "net.queue");
    ASSERT_EQ(got.size(), queue_stat_names().size()) << what;
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_EQ(got[k].name, queue_stat_names()[k]) << what;
        EXPECT_TRUE(tarq_test::same_value(got[k].value, want[k]))
            << what << ": " << got[k].name << " = " << got[k].value << ", expected " << want[k];
    }
}

struct CountCase {
    const char* what;
    std::vector<std::string> sets;
    std::vector<double> scalars;  // the eleven, in order
    uint64_t created, destroyed;
};

const double nan = NAN;

// Calls every 10 s (or 100 s), one cell, constant durations and handover
// times, so each timer can be followed by hand.
const CountCase count_cases[] = {
    // Calls at 10, 20 and 30 s, all admitted, no timer before 35 s.
    {"three calls admitted", {}, {6, 0, 6, 0, 0, 0, 0, nan, 0, nan, 0}, 3, 0},
    // The first call would leave at 10 s.
    {"no call", {"simulation.duration=5"}, {0, 0, 0, 0, 0, 0, nan, nan, nan, nan, nan}, 0, 0},
    // One call at 100 s lasting 25 s, a handover every 10 s: handovers at
    // 110 and 120 s (remain 15, then 5), the end at 125 s. Each handover
    // counts twice (fired, admitted).
    {"remain above the handover time",
     {"simulation.duration=150", "net.source.Call Interarrival Time=constant (100)",
      "net.source.Call Duration=constant (25)", "net.queue.Handover Time=constant (10)",
      "net.queue.Network Grid Size=4"},
     {2, 0, 2, 0, 4, 0, 0, nan, 0, 0, 0},
     1,
     1},
    // 20 s with 10 s per cell: handovers at 110 s (remain 10) and 120 s
    // (remain 0), and the end at once at 120 s.
    {"remain equal to the handover time",
     {"simulation.duration=150", "net.source.Call Interarrival Time=constant (100)",
      "net.source.Call Duration=constant (20)", "net.queue.Handover Time=constant (10)"},
     {2, 0, 2, 0, 4, 0, 0, nan, 0, 0, 0},
     1,
     1},
    // 5 s below a 10 s handover time: the call ends in its first cell.
    {"remain below the handover time",
     {"simulation.duration=150", "net.source.Call Interarrival Time=constant (100)",
      "net.source.Call Duration=constant (5)", "net.queue.Handover Time=constant (10)"},
     {2, 0, 2, 0, 0, 0, 0, nan, 0, nan, 0},
     1,
     1},
};

TEST(QueueScenario, CountersWorkedOutByHand) {
    for (const CountCase& c : count_cases) {
        const tarq_test::Run r = run(tiny, c.sets);
        EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed) << c.what;
        EXPECT_EQ(r.results.process_errors, 0) << c.what;
        expect_queue_scalars(r.results, c.scalars, c.what);
        EXPECT_EQ(r.results.packets_created, c.created) << c.what;
        EXPECT_EQ(r.results.packets_destroyed, c.destroyed) << c.what;
    }
}

// The put_paket line of each placement shows the branch taken: remain and
// the whole-second handover time before the timer is armed.
TEST(QueueScenario, HandoverChainOnTheConsole) {
    const tarq_test::Run r = run(tiny, {"simulation.duration=150", "net.source.Call Interarrival Time=constant (100)",
                                        "net.source.Call Duration=constant (20)",
                                        "net.queue.Handover Time=constant (10.9)", "net.queue.Network Grid Size=4"});
    std::vector<std::string> placements;
    const std::regex line("call_remain: (-?\\d+), nht: (-?\\d+)");
    for (auto it = std::sregex_iterator(r.console.begin(), r.console.end(), line); it != std::sregex_iterator(); ++it)
        placements.push_back((*it)[1].str() + "/" + (*it)[2].str());
    EXPECT_EQ(placements, (std::vector<std::string>{"20/10", "10/10", "0/10"}));
    EXPECT_NE(r.console.find("process_end_call"), std::string::npos);
    // Two handovers, each to a neighbour on the 4 x 4 grid.
    const std::regex move(
        "cell:(\\d+) dir:(\\d) \\(cc:(\\d+) cl:(\\d+)\\) -> \\(nc:(\\d+) nl:(\\d+)\\) newcell:(\\d+)\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(r.console.begin(), r.console.end(), move), std::sregex_iterator()), 2);
}

// The exact console of a run with one call (frozen: users compare it).
TEST(QueueScenario, ConsoleOfATinyRun) {
    const tarq_test::Run r = run(tiny, {"simulation.duration=15"});
    EXPECT_EQ(r.console,
              "source_init_begin1mean[10.000000]source_init_end"
              " initilization_velmor_1"
              "source_generate"
              "source_generate dring_velmor2call_remain: 1000, nht: 5000, next_handover_time: 0.000000"
              "2[constant (10)]str1[constant], mean[10], str2[]source_statesource_stop");
}

// Under the debugger, the admission test's trace points print the cell's
// system: here one call at distance 1000, whose power is noise * gamma / gain.
TEST(QueueScenario, AdmissionTracePoints) {
    cellsim::RunOptions opt;
    opt.trace = true;
    opt.trace_file = testing::TempDir() + "/admission_trace.txt";
    opt.ltrace_labels = {"num2", "distance", "gain_trace", "matrix", "invers", "power"};
    const tarq_test::Run r = run(tiny, {"simulation.duration=15"}, {}, opt);
    const std::string& c = r.console;
    EXPECT_NE(c.find(" \n number of packets[0]= 1\n"), std::string::npos) << c;
    EXPECT_NE(c.find(" \n distance[0,0]=1.000000e+03\n"), std::string::npos) << c;
    // Class 0 or the other class, as the call's service draw fell.
    const std::regex system(
        "\n GAMMA\\[1\\]=\\[ (5\\.468750e-02|2\\.031250e-02)\t\\]\n GAIN\\[1\\]=\\[ 1\\.000000e-12\t\\]\n"
        "\\[\t(1\\.828571e-11|4\\.923077e-11)\t\\]\n\\]\n"
        "\n A_invers\\[0\\]=\n\\[\t(5\\.468750e\\+10|2\\.031250e\\+10)\t\\]\n\\]\n"
        "\n power \\[0\\]=1= \\[\t(2\\.058\\d+e-04|7\\.644\\d+e-05)\t\\]\n");
    EXPECT_TRUE(std::regex_search(c, system)) << c;
}

// A subqueue that holds one packet refuses the second and third calls: the
// refused packets are destroyed once, the run goes on without touching
// them, and the test of the cell (holding the first call) admits, so the
// counters move as for admitted calls.
TEST(QueueScenario, RefusedInsertion) {
    const tarq_test::Run r = run(tiny, {},
                                 [](cellsim::Scenario& sc) { tarq_test::module(sc, "queue").subqueue_capacity = 1; });
    EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed);
    EXPECT_TRUE(tarq_test::messages(r.results, "error").empty());
    expect_queue_scalars(r.results, {6, 0, 6, 0, 0, 0, 0, nan, 0, nan, 0}, "capacity 1");
    EXPECT_EQ(r.results.packets_created, 3u);
    EXPECT_EQ(r.results.packets_destroyed, 2u);
}

// Handovers into full cells: with one packet per subqueue on a 2 x 2 grid,
// new calls and handovers keep meeting full cells. Every packet is either
// destroyed or left in a subqueue, at most one per cell, and no kernel
// error (a destroyed packet touched) occurs.
TEST(QueueScenario, RefusedInsertionOnHandover) {
    const tarq_test::Run r = run(tiny,
                                 {"simulation.duration=60", "net.source.Call Interarrival Time=constant (1)",
                                  "net.queue.Handover Time=constant (3)", "net.queue.Network Grid Size=2"},
                                 [](cellsim::Scenario& sc) { tarq_test::module(sc, "queue").subqueue_capacity = 1; });
    EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed);
    EXPECT_TRUE(tarq_test::messages(r.results, "error").empty());
    EXPECT_EQ(r.results.process_errors, 0);
    EXPECT_EQ(r.results.packets_created, 60u);
    const uint64_t alive = r.results.packets_created - r.results.packets_destroyed;
    EXPECT_LE(alive, 4u);
    EXPECT_GT(*scalar(r.results, "net.queue", "total_handover"), 0.0);
}

// One cell, 400 calls that never end: the cell fills until the test rejects.
// Each arrival adds 1 to newcall_total and then 1 to either newcall_total
// (admitted) or newcall_drop, and exactly the admitted calls stay.
TEST(QueueScenario, SaturatedCell) {
    const tarq_test::Run r = run(tiny, {"simulation.duration=400", "net.source.Call Interarrival Time=constant (1)",
                                        "net.source.Call Duration=constant (100000)"});
    const double nt = *scalar(r.results, "net.queue", "newcall_total");
    const double nd = *scalar(r.results, "net.queue", "newcall_drop");
    EXPECT_EQ(nt + nd, 800.0);
    EXPECT_GT(nd, 0.0);
    const double admitted = (nt - nd) / 2;
    EXPECT_GE(admitted, 40.0);  // a mixed cell holds at least about 70 calls
    EXPECT_EQ(r.results.packets_created - r.results.packets_destroyed, (uint64_t)admitted);
    EXPECT_EQ(*scalar(r.results, "net.queue", "blockage"), nd / nt * 100.0);
    EXPECT_EQ(*scalar(r.results, "net.queue", "(newcall drop/newcall total) rate"), nd / nt);
}

// "Network Grid Size" outside 1..16 gives a 3 x 3 grid: every handover line
// shows a cell and a neighbour of that grid.
TEST(QueueScenario, GridSizeReplacement) {
    const std::regex move(
        "cell:(\\d+) dir:(\\d) \\(cc:(\\d+) cl:(\\d+)\\) -> \\(nc:(\\d+) nl:(\\d+)\\) newcell:(\\d+)\n");
    const struct {
        const char* attribute;
        int side;
    } cases[] = {{"0", 3}, {"-2", 3}, {"17", 3}, {"1", 1}, {"16", 16}};
    for (const auto& c : cases) {
        const tarq_test::Run r = run(
            busy, {std::string("net.queue.Network Grid Size=") + c.attribute, "simulation.duration=300"});
        int moves = 0;
        std::set<int> cells;
        for (auto it = std::sregex_iterator(r.console.begin(), r.console.end(), move); it != std::sregex_iterator();
             ++it, ++moves) {
            const int cell = std::stoi((*it)[1]), col = std::stoi((*it)[3]), row = std::stoi((*it)[4]);
            const int ncol = std::stoi((*it)[5]), nrow = std::stoi((*it)[6]), ncell = std::stoi((*it)[7]);
            EXPECT_EQ(col, cell % c.side) << c.attribute;
            EXPECT_EQ(row, cell / c.side) << c.attribute;
            EXPECT_LT(ncol, c.side) << c.attribute;
            EXPECT_LT(nrow, c.side) << c.attribute;
            EXPECT_EQ(ncell, nrow * c.side + ncol) << c.attribute;
            cells.insert(cell);
        }
        EXPECT_GT(moves, 100) << c.attribute;
        EXPECT_LT(*cells.rbegin(), c.side * c.side) << c.attribute;
        if (c.side <= 3) {
            EXPECT_EQ(*cells.rbegin(), c.side * c.side - 1) << c.attribute;  // the last cell is reached
        }
    }
}

// Cell i keeps its calls in subqueue i: a queue module with fewer
// subqueues than the grid has cells ends the run at initialisation, before
// any call could land in a missing cell, naming the attribute and both
// counts (for both libraries' controllers, which share the check).
TEST(QueueScenario, FewerSubqueuesThanCellsEndTheRunAtInitialisation) {
    const struct {
        const char* fixture;
        const char* grid;
        int subqueues;
        const char* message;  // empty: the run completes
    } cases[] = {
        {"tarq_tiny.toml", "4", 15,
         "\"Network Grid Size\" is 4: its 4 x 4 cells need 16 subqueues, one per cell, and "
         "the module has 15"},
        {"tarq_tiny.toml", "4", 16, ""},
        {"tarq_tiny.toml", "1", 0, "\"Network Grid Size\" is 1: its 1 x 1 cells need 1 subqueues"},
        // Outside 1..16 the grid is 3 x 3.
        {"tarq_tiny.toml", "20", 8, "\"Network Grid Size\" is 20: its 3 x 3 cells need 9 subqueues"},
        {"tarq_tiny.toml", "20", 9, ""},
        {"dual_tiny.toml", "2", 3,
         "\"Network Grid Size\" is 2: its 2 x 2 cells need 4 subqueues, one per cell, and "
         "the module has 3"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.fixture) + " grid " + c.grid + ", " + std::to_string(c.subqueues);
        const tarq_test::Run r = run(
            fixture(c.fixture), {std::string("net.queue.Network Grid Size=") + c.grid},
            [&](cellsim::Scenario& sc) { tarq_test::module(sc, "queue").subqueues = c.subqueues; });
        if (*c.message == '\0') {
            EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed) << what;
            continue;
        }
        EXPECT_EQ(r.results.status, cellsim::RunStatus::Ended) << what;
        EXPECT_EQ(r.results.end_time, 0.0) << what;
        EXPECT_EQ(r.results.packets_created, 0u) << what;
        const auto ends = tarq_test::messages(r.results, "end");
        ASSERT_EQ(ends.size(), 1u) << what;
        EXPECT_EQ(ends[0].module, "net.queue") << what;
        ASSERT_FALSE(ends[0].lines.empty()) << what;
        EXPECT_NE(ends[0].lines[0].find(c.message), std::string::npos) << what << ": " << ends[0].lines[0];
    }
}

// A run is fixed by its scenario and seed, the neighbour choice included.
TEST(QueueScenario, SameSeedSameRun) {
    const tarq_test::Run a = run(busy);
    const tarq_test::Run b = run(busy);
    const tarq_test::Run c = run(busy, {"simulation.seed=4"});
    ASSERT_EQ(a.results.status, cellsim::RunStatus::Completed);
    EXPECT_EQ(a.console, b.console);
    const auto sa = scalars(a.results, "net.queue"), sb = scalars(b.results, "net.queue");
    ASSERT_EQ(sa.size(), sb.size());
    for (size_t k = 0; k < sa.size(); k++) EXPECT_TRUE(tarq_test::same_value(sa[k].value, sb[k].value)) << sa[k].name;
    EXPECT_NE(a.console, c.console);
    // The busy fixture drops both kinds of call.
    EXPECT_GT(*scalar(a.results, "net.queue", "newcall_drop"), 0.0);
    EXPECT_GT(*scalar(a.results, "net.queue", "handover_drop"), 0.0);
}

// The shipped default scenario finds its packet format file and runs (cut
// short here; its full two hours take about a second).
TEST(QueueScenario, DefaultScenarioRuns) {
    const tarq_test::Run r = run(std::string(CELLSIM_SCENARIOS) + "/tarq.toml", {"simulation.duration=600"});
    EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed);
    EXPECT_TRUE(tarq_test::messages(r.results, "warning").empty());
    EXPECT_EQ(*scalar(r.results, "net.source", "Erlangs"), 62.5);
    EXPECT_EQ(scalars(r.results, "net.queue").size(), 11u);
    EXPECT_GT(*scalar(r.results, "net.queue", "total_handover"), 0.0);
}

// Clock seeding of the neighbour generator is there on request; the rest
// of the run still follows the seed.
TEST(QueueScenario, ClockSeedingRuns) {
    const tarq_test::Run a = run(busy, {"simulation.neighbour_seeding=clock", "simulation.duration=100"});
    EXPECT_EQ(a.results.status, cellsim::RunStatus::Completed);
    EXPECT_EQ(scalars(a.results, "net.queue").size(), 11u);
}

}  // namespace

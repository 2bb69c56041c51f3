// Whole runs of the shipped scenarios against their recorded results: every
// scalar, statistic, message and the console, byte for byte, for a few
// seeds and for the heavier variants the benchmarks use.
//
// The scenarios are frozen copies in tests/fixtures/golden/ (the shipped
// files may gain settings; these must not), and each case's expected
// results are in tests/fixtures/golden/expected/<case>.txt: the numbers
// printed with 17 significant digits (so equal text is equal bits), the
// console as its length and FNV-1a hash. Any change to the models, the
// kernel's event order, the random streams or the admission arithmetic
// that moves one bit shows here.
//
// Recording (only when a change of results is intended and understood):
//   CELLSIM_GOLDEN_RECORD=1 ./libs_golden_runs_test
// rewrites the expected files from the build under test.
#include <dlfcn.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace {

struct GoldenCase {
    const char* name;      // expected/<name>.txt
    const char* scenario;  // in tests/fixtures/golden/
    uint64_t seed;
    std::vector<std::string> sets;
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

const std::string grid256_a = "net.queue.Network Grid Size=16";
const std::string grid256_b = "net.source.number of cells=256";
const std::string grid256_c = "net.source.Call Interarrival Time=exponential (0.0625)";

const std::vector<GoldenCase> cases = {
    {"tarq-seed1", "tarq.toml", 1, {}},
    {"tarq-seed2", "tarq.toml", 2, {}},
    {"tarq-seed3", "tarq.toml", 3, {}},
    {"tarq-twice-load-seed1", "tarq.toml", 1, {"net.source.Call Interarrival Time=exponential (0.5)"}},
    {"tarq-linked-seed1", "tarq-linked.toml", 1, {}},
    {"tarq-linked-seed2", "tarq-linked.toml", 2, {}},
    {"tarq-load-seed1", "tarq-load.toml", 1, {}},
    {"tarq-load-1500-seed4", "tarq-load.toml", 4, {"net.source.Call Duration=exponential (1500)"}},
    {"tarq-256-cells-seed1", "tarq.toml", 1, {grid256_a, grid256_b, grid256_c, "simulation.duration=1800"}},
    {"umts-seed1", "umts.toml", 1, {}},
    {"umts-seed2", "umts.toml", 2, {}},
    {"umts-seed3", "umts.toml", 3, {}},
    {"tarq-dual-seed1", "tarq-dual.toml", 1, {}},
    {"tarq-dual-seed2", "tarq-dual.toml", 2, {}},
    {"tarq-dual-seed3", "tarq-dual.toml", 3, {}},
};

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The results of one run as the text the expected files hold.
std::string describe(const cellsim::RunResults& r, const std::string& console) {
    std::ostringstream o;
    o << "status " << cellsim::run_status_name(r.status) << "\n";
    o << "end_time " << number(r.end_time) << "\n";
    o << "events " << r.events << "\n";
    o << "packets " << r.packets_created << " created, " << r.packets_destroyed << " destroyed\n";
    char hash[32];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, fnv1a(console));
    o << "console " << console.size() << " bytes, fnv1a " << hash << "\n";
    for (const auto& s : r.scalars)
        o << "scalar " << s.module << " | " << s.name << " | " << number(s.value) << (s.kernel ? " | kernel" : "")
          << "\n";
    for (const auto& s : r.statistics)
        o << "statistic " << s.module << " | " << s.name << " | " << s.count << " " << number(s.mean) << " "
          << number(s.stddev) << " " << number(s.min) << " " << number(s.max) << " " << number(s.sum) << " "
          << number(s.time_weighted_mean) << "\n";
    for (const auto& m : r.messages) {
        o << "message " << number(m.time) << " " << m.module << " " << m.kind << "\n";
        for (const auto& l : m.lines) o << "  " << l << "\n";
    }
    for (const auto& l : r.packets_alive) o << "alive " << l << "\n";
    return o.str();
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The counters of the scenario's model library (the instance the kernel
// runs: dlopen of the same file).
struct LibraryCounters {
    long (*cell_calls_checks)() = nullptr;
    void (*route_counts)(long* out, int count) = nullptr;  // memo, certified, exact, compared
};

LibraryCounters counters_for(const cellsim::Scenario& sc) {
    LibraryCounters s;
    const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" + cellsim::plugin_file_name(sc.sim.libraries.at(0));
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return s;
    s.cell_calls_checks = (long (*)())dlsym(h, "cellsim_cell_calls_checks");
    s.route_counts = (void (*)(long*, int))dlsym(h, "cellsim_admission_route_counts");
    return s;
}

cellsim::Scenario golden_scenario(const GoldenCase& c) {
    cellsim::Scenario sc = cellsim::load_scenario(std::string(CELLSIM_GOLDEN_DIR) + "/" + c.scenario);
    for (const std::string& s : c.sets) cellsim::apply_override(sc, s);
    sc.sim.seed = c.seed;
    return sc;
}

std::string run_described(const cellsim::Scenario& sc, const cellsim::RunOptions& opt = {}) {
    testing::internal::CaptureStdout();
    const cellsim::RunResults r = cellsim::run_simulation(sc, opt);
    const std::string console = testing::internal::GetCapturedStdout();
    return describe(r, console);
}

std::string expected_for(const GoldenCase& c) {
    const std::string path = std::string(CELLSIM_GOLDEN_DIR) + "/expected/" + c.name + ".txt";
    return read_text(path);
}

class GoldenRun : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, GivesTheRecordedResultsAndConsole) {
    const GoldenCase& c = GetParam();
    const std::string dir = CELLSIM_GOLDEN_DIR;
    const std::string got = run_described(golden_scenario(c));

    const std::string expected_path = dir + "/expected/" + c.name + ".txt";
    if (std::getenv("CELLSIM_GOLDEN_RECORD")) {
        std::ofstream(expected_path, std::ios::binary) << got;
        GTEST_SKIP() << "recorded " << expected_path;
    }
    const std::string want = read_text(expected_path);
    ASSERT_FALSE(want.empty()) << "no recorded results in " << expected_path;
    EXPECT_EQ(got, want) << c.name;
}

// Check mode (run --check-decisions): the cell controller compares the
// calls it keeps per cell with the cell's subqueue at every decision and
// search, and every fast admission answer (memo, certified) with the exact
// solver's, and ends the run at the first difference (which would also
// change the results).
TEST_P(GoldenRun, CheckedDecisionsAndKeptCallsGiveTheRecordedRun) {
    const GoldenCase& c = GetParam();
    const cellsim::Scenario sc = golden_scenario(c);
    const LibraryCounters lib = counters_for(sc);
    ASSERT_TRUE(lib.cell_calls_checks && lib.route_counts) << "the library has no check counters";
    const std::string want = expected_for(c);
    ASSERT_FALSE(want.empty());
    const long before = lib.cell_calls_checks();
    long routes_before[4], routes_after[4];
    lib.route_counts(routes_before, 4);
    cellsim::RunOptions opt;
    opt.check_decisions = true;
    const std::string got = run_described(sc, opt);
    lib.route_counts(routes_after, 4);
    // Every new call and handover is decided and most timers search.
    EXPECT_GT(lib.cell_calls_checks() - before, 1000) << c.name;
    EXPECT_EQ(got, want) << c.name;
    long d[4];
    for (int k = 0; k < 4; k++) d[k] = routes_after[k] - routes_before[k];
    EXPECT_EQ(d[3], d[0] + d[1]) << c.name << ": every fast answer is compared";
    std::printf("decisions: %ld from the memo, %ld certified, %ld exact\n", d[0], d[1], d[2]);
    // The dual-mode tests decide every new call and handover by the
    // certified decision where they can; most of them they can.
    if (sc.sim.libraries.at(0).find("UMTSandTARQ") != std::string::npos) {
        EXPECT_GT(d[1], 10 * d[2]) << c.name;
    }
}

// The description without its console line.
std::string without_console(const std::string& d) {
    std::istringstream in(d);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("console ", 0) != 0) out += line + "\n";
    return out;
}

// With no console the models format nothing, print nothing, and every
// result is the same.
TEST_P(GoldenRun, NoConsoleGivesTheSameResultsAndPrintsNothing) {
    const GoldenCase& c = GetParam();
    cellsim::RunOptions opt;
    opt.console_off = true;
    const std::string got = run_described(golden_scenario(c), opt);
    const std::string want = expected_for(c);
    ASSERT_FALSE(want.empty());
    EXPECT_NE(got.find("\nconsole 0 bytes,"), std::string::npos) << c.name;
    EXPECT_EQ(without_console(got), without_console(want)) << c.name;
}

// The description without the lines of the window (its copies and its
// start): what a plain name holds.
std::string plain_lines(const std::string& d) {
    std::istringstream in(d);
    std::string line, out;
    while (std::getline(in, line))
        if (line.find(" (window) | ") == std::string::npos && line.rfind("scalar simulation | warm-up (s) |", 0) != 0)
            out += line + "\n";
    return out;
}

const cellsim::StatisticRecord* statistic(const cellsim::RunResults& r, const std::string& name) {
    for (const cellsim::StatisticRecord& s : r.statistics)
        if (s.name == name) return &s;
    return nullptr;
}

double kernel_scalar(const cellsim::RunResults& r, const std::string& name) {
    for (const cellsim::ScalarRecord& s : r.scalars)
        if (s.kernel && s.name == name) return s.value;
    return -1;
}

// A warm-up changes no plain name: every scalar, statistic, message and the
// console under plain names are the recorded ones of the run without it,
// bit for bit; the calls the source generated are all under the plain
// name, those from the warm-up on under " (window)".
TEST_P(GoldenRun, AWarmUpChangesNothingUnderPlainNames) {
    const GoldenCase& c = GetParam();
    cellsim::Scenario sc = golden_scenario(c);
    sc.sim.warmup = std::floor(sc.sim.duration / 3);
    testing::internal::CaptureStdout();
    const cellsim::RunResults r = cellsim::run_simulation(sc, {});
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string want = expected_for(c);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(plain_lines(describe(r, console)), plain_lines(want)) << c.name;
    EXPECT_EQ(r.window_start, sc.sim.warmup);

    const cellsim::StatisticRecord* generated = statistic(r, "Generator.Packet Size (bits)");
    const cellsim::StatisticRecord* generated_window = statistic(r, "Generator.Packet Size (bits) (window)");
    ASSERT_TRUE(generated && generated_window);
    EXPECT_EQ(kernel_scalar(r, "Output Stream 0.Packets Sent (packets)"), generated->count);
    EXPECT_EQ(kernel_scalar(r, "Output Stream 0.Packets Sent (packets) (window)"), generated_window->count);
    EXPECT_LT(generated_window->count, generated->count);
    EXPECT_GT(generated_window->count, generated->count / 2);
    // Delivered at once, or after the link's delay: a few still on the way.
    const double received = kernel_scalar(r, "Input Stream 0.Packets Received (packets)");
    EXPECT_LE(received, generated->count);
    EXPECT_GE(received, generated->count - 5);
    const double received_window = kernel_scalar(r, "Input Stream 0.Packets Received (packets) (window)");
    EXPECT_LE(received_window, generated_window->count);
    EXPECT_GE(received_window, generated_window->count - 5);
}

INSTANTIATE_TEST_SUITE_P(ShippedScenarios, GoldenRun, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<GoldenCase>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

}  // namespace

// The decision routes in whole runs of TARQ_subnet-scenario1: a run with
// every decision checked against the exact solver gives the same scalars,
// statistics and console, and a traced run decides through the same
// routes while every admission test still prints its trace lines. The
// routes are counted by the plug-in's own exported counters, on the very
// library instance the kernel runs.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/source/tarq_run.h"

namespace {

using tarq_test::run;

using CountsFn = void (*)(long* out, int count);

// The plug-in's route counts. dlopen of the file the kernel loads (or will
// load) gives the same instance, so they are the running library's.
CountsFn plugin_counts() {
    static CountsFn fn = [] {
        const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" +
                                 cellsim::plugin_file_name("TARQ_subnet-scenario1");
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return (CountsFn) nullptr;
        return (CountsFn)dlsym(handle, "cellsim_admission_route_counts");
    }();
    return fn;
}

// How many answers each route gave during one run: memo, certified,
// exact, compared (AdmissionCount's order).
struct RouteCounts {
    long n[4] = {0, 0, 0, 0};
};

tarq_test::Run counted_run(const std::string& file, const std::vector<std::string>& sets,
                           const cellsim::RunOptions& opt, RouteCounts* counts) {
    long before[4], after[4];
    plugin_counts()(before, 4);
    tarq_test::Run r = run(file, sets, {}, opt);
    plugin_counts()(after, 4);
    for (int k = 0; k < 4; k++) counts->n[k] = after[k] - before[k];
    return r;
}

class MemoScenario : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin_counts(), nullptr) << dlerror(); }
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_results(const tarq_test::Run& a, const tarq_test::Run& b) {
    EXPECT_EQ(a.results.status, b.results.status);
    EXPECT_EQ(a.results.events, b.results.events);
    ASSERT_EQ(a.results.scalars.size(), b.results.scalars.size());
    for (size_t k = 0; k < a.results.scalars.size(); k++) {
        const auto& x = a.results.scalars[k];
        const auto& y = b.results.scalars[k];
        EXPECT_EQ(x.module + "." + x.name, y.module + "." + y.name);
        EXPECT_TRUE(same_bits(x.value, y.value)) << x.module << " " << x.name << ": " << x.value << " / " << y.value;
    }
    ASSERT_EQ(a.results.statistics.size(), b.results.statistics.size());
    for (size_t k = 0; k < a.results.statistics.size(); k++) {
        const auto& x = a.results.statistics[k];
        const auto& y = b.results.statistics[k];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.count, y.count) << x.name;
        EXPECT_TRUE(same_bits(x.sum, y.sum) && same_bits(x.mean, y.mean) &&
                    same_bits(x.time_weighted_mean, y.time_weighted_mean))
            << x.module << " " << x.name;
    }
    EXPECT_TRUE(a.console == b.console) << "consoles differ (" << a.console.size() << " / " << b.console.size()
                                        << " bytes)";
}

// The shipped default scenario drops both new calls and handovers, so both
// decisions are taken from the memo many times over. Checking every
// decision (each memo and certified answer against the exact solver)
// finds no difference and changes nothing.
TEST_F(MemoScenario, CheckedDecisionsGiveTheSameRun) {
    const std::string file = std::string(CELLSIM_SCENARIOS) + "/tarq.toml";
    RouteCounts plain, checked;
    const tarq_test::Run a = counted_run(file, {}, {}, &plain);
    cellsim::RunOptions opt;
    opt.check_decisions = true;
    const tarq_test::Run b = counted_run(file, {}, opt, &checked);
    ASSERT_EQ(a.results.status, cellsim::RunStatus::Completed);
    EXPECT_GT(tarq_test::scalar(a.results, "net.queue", "newcall_drop").value_or(0), 0);
    EXPECT_GT(tarq_test::scalar(a.results, "net.queue", "handover_drop").value_or(0), 0);
    expect_same_results(a, b);
    for (int k = 0; k < 3; k++) EXPECT_EQ(plain.n[k], checked.n[k]) << "route " << k;
    EXPECT_GT(plain.n[0], 10 * (plain.n[1] + plain.n[2])) << "most decisions come from the memo";
    EXPECT_EQ(plain.n[3], 0);
    EXPECT_EQ(checked.n[3], checked.n[0] + checked.n[1]) << "every fast answer is compared";
}

// Under the debugger a run decides through the same routes as without it
// (the memo, the certified decision) and gives the same results; every
// test still prints its count and its powers, also for class counts met
// before, and each of those decisions is compared with the traced exact
// arithmetic.
TEST_F(MemoScenario, TracedRunsDecideAsUntracedOnesAndPrintEveryTest) {
    cellsim::RunOptions opt;
    opt.trace = true;
    opt.trace_file = testing::TempDir() + "/memo_trace.txt";
    opt.ltrace_labels = {"num2", "power"};
    const std::vector<std::string> sets = {"simulation.duration=120"};
    const std::string busy = tarq_test::fixture("tarq_busy.toml");
    RouteCounts plain, traced;
    const tarq_test::Run untraced_run = counted_run(busy, sets, {}, &plain);
    const tarq_test::Run with = counted_run(busy, sets, opt, &traced);
    ASSERT_EQ(with.results.status, cellsim::RunStatus::Completed);
    ASSERT_EQ(with.results.scalars.size(), untraced_run.results.scalars.size());
    for (size_t k = 0; k < with.results.scalars.size(); k++)
        EXPECT_TRUE(same_bits(with.results.scalars[k].value, untraced_run.results.scalars[k].value))
            << with.results.scalars[k].name;
    for (int k = 0; k < 3; k++) EXPECT_EQ(traced.n[k], plain.n[k]) << "route " << k;
    EXPECT_GT(traced.n[0], 0);

    const std::string& c = with.console;
    const std::regex count_line(" \n number of packets\\[(\\d+)\\]= (\\d+)\n");
    std::map<std::string, int> seen;
    int tests = 0;
    for (auto it = std::sregex_iterator(c.begin(), c.end(), count_line); it != std::sregex_iterator(); ++it, tests++)
        seen[it->str()]++;
    int powers = 0;
    for (size_t at = c.find("\n power ["); at != std::string::npos; at = c.find("\n power [", at + 1)) powers++;
    // One test per new call at least, each solved and compared, and many
    // cells met again with the same number of calls (the memo's answers).
    double received = 0;
    for (const auto& sc : with.results.scalars)
        if (sc.module == "net.queue" && sc.name == "Input Stream 0.Packets Received (packets)") received = sc.value;
    EXPECT_GE(tests, received);
    EXPECT_GT(received, 50);
    EXPECT_EQ(powers, tests);
    EXPECT_EQ(traced.n[3], tests);
    EXPECT_LT(seen.size() * 2, (size_t)tests) << "too few repeated cells for the check to mean anything";
}

}  // namespace

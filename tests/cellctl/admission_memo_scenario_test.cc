// The decision memo in whole runs of TARQ_subnet-scenario1: a run gives
// the same scalars, statistics and console with the memo as without it,
// and under the debugger every admission test still prints its trace lines.
// The memo is switched through the plug-in's own exported switch, on the
// very library instance the kernel runs.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/source/tarq_run.h"

namespace {

using tarq_test::run;

using OptionsFn = void (*)(int memo, int reference_arithmetic);

// The plug-in's switch. dlopen of the file the kernel loads (or will load)
// gives the same instance, so the switch reaches the library that runs.
OptionsFn plugin_options() {
    static OptionsFn fn = [] {
        const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" +
                                 cellsim::plugin_file_name("TARQ_subnet-scenario1");
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return (OptionsFn) nullptr;
        return (OptionsFn)dlsym(handle, "cellsim_admission_options_tarq");
    }();
    return fn;
}

class MemoScenario : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(plugin_options(), nullptr) << dlerror(); }
    void TearDown() override {
        if (plugin_options()) plugin_options()(1, 0);
    }

    tarq_test::Run run_with_memo(int memo, const std::string& file, const std::vector<std::string>& sets,
                                 const cellsim::RunOptions& opt = {}) {
        plugin_options()(memo, 0);
        return run(file, sets, {}, opt);
    }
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
// decisions are taken from the memo many times over.
TEST_F(MemoScenario, DefaultScenarioIsTheSameWithAndWithoutTheMemo) {
    const std::string file = std::string(CELLSIM_SCENARIOS) + "/tarq.toml";
    const tarq_test::Run with = run_with_memo(1, file, {});
    const tarq_test::Run without = run_with_memo(0, file, {});
    ASSERT_EQ(with.results.status, cellsim::RunStatus::Completed);
    EXPECT_GT(tarq_test::scalar(with.results, "net.queue", "newcall_drop").value_or(0), 0);
    EXPECT_GT(tarq_test::scalar(with.results, "net.queue", "handover_drop").value_or(0), 0);
    expect_same_results(with, without);
}

// Under the debugger the memo is bypassed: every test prints its count and
// its powers, also for class counts met before, exactly as without the memo.
TEST_F(MemoScenario, TracedRunsPrintEveryTest) {
    cellsim::RunOptions opt;
    opt.trace = true;
    opt.trace_file = testing::TempDir() + "/memo_trace.txt";
    opt.ltrace_labels = {"num2", "power"};
    const std::vector<std::string> sets = {"simulation.duration=120"};
    const std::string busy = tarq_test::fixture("tarq_busy.toml");
    const tarq_test::Run with = run_with_memo(1, busy, sets, opt);
    const tarq_test::Run without = run_with_memo(0, busy, sets, opt);
    ASSERT_EQ(with.results.status, cellsim::RunStatus::Completed);
    expect_same_results(with, without);

    const std::string& c = with.console;
    const std::regex count_line(" \n number of packets\\[(\\d+)\\]= (\\d+)\n");
    std::map<std::string, int> seen;
    int tests = 0;
    for (auto it = std::sregex_iterator(c.begin(), c.end(), count_line); it != std::sregex_iterator(); ++it, tests++)
        seen[it->str()]++;
    int powers = 0;
    for (size_t at = c.find("\n power ["); at != std::string::npos; at = c.find("\n power [", at + 1)) powers++;
    // One test per new call at least, each solved, and many cells met again
    // with the same number of calls (which the memo would have answered).
    double received = 0;
    for (const auto& sc : with.results.scalars)
        if (sc.module == "net.queue" && sc.name == "Input Stream 0.Packets Received (packets)") received = sc.value;
    EXPECT_GE(tests, received);
    EXPECT_GT(received, 50);
    EXPECT_EQ(powers, tests);
    EXPECT_LT(seen.size() * 2, (size_t)tests) << "too few repeated cells for the check to mean anything";
}

}  // namespace

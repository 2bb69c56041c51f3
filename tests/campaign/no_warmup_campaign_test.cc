// A campaign whose scenario sets no warm-up, no series and no counters
// gives exactly the results of the release before statistics windows
// existed: the same runs of the same scenario, swept afresh, export
// the very lines that release wrote (results_v1, recorded
// with it); the window copies added beside them are the whole run, equal
// to the plain values.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "test_support.h"

using campaign_test::fresh_dir;
using campaign_test::read_file;
using campaign_test::run_program;

namespace {
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}
// Every line of `before` is in `after`, in order (scalars added since, like
// new kernel counts, may come between them).
bool kept_in_order(const std::string& before, const std::string& after) {
    const std::vector<std::string> b = lines(before), a = lines(after);
    auto at = a.begin();
    for (const std::string& line : b) {
        at = std::find(at, a.end(), line);
        if (at == a.end()) return false;
        ++at;
    }
    return true;
}
}  // namespace

TEST(NoWarmUpCampaign, GivesExactlyTheEarlierReleasesResults) {
    const std::string fixtures = std::string(CELLSIM_TEST_FIXTURES) + "/results_v1";
    const std::string dir = fresh_dir("no_warmup_campaign");
    auto cellsim = [&](std::vector<std::string> args) {
        args.insert(args.begin(), CELLSIM_EXE);
        return run_program(args, dir);
    };
    // As the fixture was made: 5 loads x 2 replications of 300 s, base seed 1.
    auto s = cellsim({"sweep", fixtures + "/campaign.toml", "--reps", "2", "--set", "simulation.duration=300", "--jobs",
                      "2", "--out", "campaign.db", "--quiet"});
    ASSERT_EQ(s.status, 0) << s.err;
    auto e = cellsim({"export", "campaign.db", "--format", "csv"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(kept_in_order(read_file(fixtures + "/campaign.export.csv"), e.out)) << e.out;
    // Every "<name> (window)" row has its plain row with the same value.
    std::map<std::string, std::string> plain, window;
    for (const std::string& line : lines(e.out)) {
        const size_t value = line.rfind(',');
        const std::string key = line.substr(0, value);
        if (key.ends_with(" (window)")) window[key.substr(0, key.size() - 9)] = line.substr(value);
        else plain[key] = line.substr(value);
    }
    EXPECT_GT(window.size(), 50u);  // 10 runs: counters, the stream, the subqueues
    for (const auto& [name, value] : window) {
        // The controller writes its counter handover_total as "total_handover".
        std::string key = name;
        if (key.ends_with(",handover_total")) key = key.substr(0, key.size() - 14) + "total_handover";
        ASSERT_TRUE(plain.count(key)) << key;
        EXPECT_EQ(plain[key], value) << key;
    }
    auto r = cellsim({"results", "campaign.db"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
}

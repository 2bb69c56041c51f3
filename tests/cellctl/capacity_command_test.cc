// cellsim capacity through the real binary: single decisions, the region
// table and their JSON forms, and bad flags.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "run_cellsim.h"

namespace {

using cellsim_test::run_cellsim;

// Each pair lists the other-class count first, then class 0. The cases sit on both sides of the
// limit: 182 class-0 calls fit alone and 183 do not, while beside 20 other-class calls the limit
// drops to 59. A rejection is a normal answer, so the exit status is 0 either way.
TEST(CapacityCommand, Decisions) {
    const struct {
        const char* calls;
        bool accepted;
    } cases[] = {{"0,182", true}, {"0,183", false}, {"20,59", true}, {"20,60", false}, {"200,0", true}, {"0,0", true}};
    for (const auto& c : cases) {
        const auto text = run_cellsim({"capacity", "--test", "tarq", "--calls", c.calls});
        EXPECT_EQ(text.status, 0) << c.calls << text.err;
        EXPECT_NE(text.out.find(c.accepted ? ": accepted" : ": rejected"), std::string::npos) << c.calls << text.out;

        // No --test here, so this run also relies on the default test, which the region table's
        // JSON below reports as tarq.
        const auto json = run_cellsim({"capacity", "--calls", c.calls, "--json"});
        EXPECT_EQ(json.status, 0) << c.calls << json.err;
        EXPECT_NE(json.out.find(std::string("\"accepted\": ") + (c.accepted ? "true" : "false")), std::string::npos)
            << c.calls << json.out;
    }
    // The powers of 182 class-0 calls (about 0.02026 each).
    const auto json = run_cellsim({"capacity", "--calls", "0,182", "--json"});
    // The match holds iterators into json.out, so that string must be a named object that outlives
    // m.
    std::smatch m;
    // Fatal on failure, because std::stod would throw on the empty groups of a failed match.
    ASSERT_TRUE(std::regex_search(json.out, m, std::regex("\"pmin\": ([0-9.e-]+), \"pmax\": ([0-9.e-]+)")));
    EXPECT_NEAR(std::stod(m[1]), 0.02026, 1e-5);
    EXPECT_NEAR(std::stod(m[2]), 0.02026, 1e-5);
    // No call: no power.
    EXPECT_NE(run_cellsim({"capacity", "--calls", "0,0", "--json"}).out.find("\"pmin\": null, \"pmax\": null"),
              std::string::npos);
}

TEST(CapacityCommand, RegionTable) {
    const auto r = run_cellsim({"capacity", "--test", "tarq", "--max", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A match stops before the next newline, which leaves it free to open the following row's
    // match.
    const std::regex row("\\n +(\\d+) +(\\d+) +(\\d+) +[0-9.e+-]+");
    int rows = 0;
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), row); it != std::sregex_iterator(); ++it, ++rows) {
        const int other = std::stoi((*it)[1]), class0 = std::stoi((*it)[2]), calls = std::stoi((*it)[3]);
        // rows counts the matches so far, so the first column must run 0, 1, 2 without gaps.
        EXPECT_EQ(other, rows);
        EXPECT_EQ(calls, other + class0);
        if (other == 0) {
            EXPECT_EQ(class0, 182);
        }
        if (other == 20) {
            EXPECT_EQ(class0, 59);
        }
    }
    // Both ends count: --max 20 gives rows 0 to 20. This also fails when nothing matched and the
    // loop body never ran.
    EXPECT_EQ(rows, 21);

    const auto json = run_cellsim({"capacity", "--max", "1", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_TRUE(std::regex_search(
        json.out,
        std::regex("^\\{\"test\": \"tarq\", \"distance\": 1000, \"rows\": \\[\\{\"other\": 0, \"class0\": "
                   "182, \"pmax\": [0-9.e-]+\\}, \\{\"other\": 1, \"class0\": 163, \"pmax\": [0-9.e-]+\\}\\]\\}\\n$")))
        << json.out;
}

// Each bad flag must exit with status 2 and be named on stderr: an unknown test, a single count
// where a pair is needed, and negative numbers.
TEST(CapacityCommand, BadFlags) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"capacity", "--test", "umtsx"}, "unknown test \"umtsx\""},
        {{"capacity", "--calls", "5"}, "--calls"},
        {{"capacity", "--calls", "-1,2"}, "--calls"},
        {{"capacity", "--max", "-3"}, "--max"},
    };
    for (const auto& c : cases) {
        const auto r = run_cellsim(c.args);
        EXPECT_EQ(r.status, 2) << c.message << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace

// Results files of the first versioned release (tests/fixtures/results_v1)
// through the real cellsim binary: results and export read them as that
// release did, and a sweep or a run extends them; the tables then hold the
// old and the new runs.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "test_support.h"

#ifdef CELLSIM_EXE

using campaign_test::fresh_dir;
using campaign_test::read_file;
using campaign_test::run_program;

namespace {

// Each test runs the cellsim binary on a copy of a recorded results file, in two phases. It first
// compares an export of the untouched copy with the recorded text byte for byte, then adds runs to
// the same copy and exports again. The first export serves as the baseline for the second:
// kept_in_order shows that the old rows survive, and the row count shows that the added runs bring
// as many rows each, once without_cell_counts has removed the new kinds. The order matters, since
// after the extension the file no longer matches the recorded text.
const std::string fixtures = std::string(CELLSIM_TEST_FIXTURES) + "/results_v1";

campaign_test::Outcome run_cellsim(std::vector<std::string> args, const std::string& cwd) {
    args.insert(args.begin(), CELLSIM_EXE);
    return run_program(args, cwd);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // A final newline yields no extra empty element, so "h\na\n" gives two lines and size() - 1 is
    // the number of data rows under the header.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The export without what runs of this release record and the older
// file's runs do not: the kernel's per-cell call counts and the window's
// copies (every run has a window, the whole run without a warm-up).
std::vector<std::string> without_cell_counts(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const std::string& r : rows)
        if (r.find(".Packets Inserted (packets)") == std::string::npos &&
            r.find(".Packets Removed At Once (packets)") == std::string::npos &&
            r.find(" (window),") == std::string::npos && r.find(",warm-up (s),") == std::string::npos)
            out.push_back(r);
    return out;
}

// The lines of `before` each appear in `after`, in order.
bool kept_in_order(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    // The search position only moves forward, past each match, so order and repeats count: {a, a}
    // is not kept in {a, b}, because the second a is sought from b onwards. An empty `before` is
    // kept in anything.
    auto at = after.begin();
    for (const std::string& line : before) {
        at = std::find(at, after.end(), line);
        if (at == after.end()) return false;
        ++at;
    }
    return true;
}

}  // namespace

TEST(OlderResultsFile, ACampaignReadsAsRecordedAndASweepAddsReplications) {
    std::string dir = fresh_dir("older_campaign");
    // The sweep below writes into this file, so it works on a copy; extending the fixture itself
    // would leave no 10-run file for the next execution.
    std::filesystem::copy_file(fixtures + "/campaign.db", dir + "/campaign.db");

    auto e = run_cellsim({"export", "campaign.db", "--format", "csv"}, dir);
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, read_file(fixtures + "/campaign.export.csv"));
    auto r = run_cellsim({"results", "campaign.db"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_file(fixtures + "/campaign.results.txt"));

    // Three replications at 5 points make 15 runs, of which the file holds 10, so only the third
    // replication of each point is left to do.
    auto s = run_cellsim({"sweep", fixtures + "/campaign.toml", "--reps", "3", "--set", "simulation.duration=300",
                          "--jobs", "2", "--out", "campaign.db"},
                         dir);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.err.find("5 runs to do, 10 already in campaign.db"), std::string::npos) << s.err;

    auto e2 = run_cellsim({"export", "campaign.db", "--format", "csv"}, dir);
    ASSERT_EQ(e2.status, 0) << e2.err;
    std::vector<std::string> old_rows = lines(e.out), new_rows = lines(e2.out);
    EXPECT_TRUE(kept_in_order(old_rows, new_rows));
    // The 1 taken off on each side is the header line. Multiplying before dividing keeps the
    // integer arithmetic exact: 400 old rows would require 600.
    EXPECT_EQ(without_cell_counts(new_rows).size() - 1,
              (old_rows.size() - 1) * 3 / 2);  // 15 runs' rows instead of 10's
    auto r2 = run_cellsim({"results", "campaign.db", "--metric", "accepted users"}, dir);
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_NE(r2.out.find("15 runs at 5 parameter points (15 completed, 0 failed)"), std::string::npos) << r2.out;
    EXPECT_NE(r2.out.find("accepted users  3 "), std::string::npos) << r2.out;
}

TEST(OlderResultsFile, ASingleRunFileTakesAnotherRun) {
    std::string dir = fresh_dir("older_single");
    std::filesystem::copy_file(fixtures + "/single.db", dir + "/single.db");

    auto e = run_cellsim({"export", "single.db", "--format", "csv"}, dir);
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, read_file(fixtures + "/single.export.csv"));

    auto run = run_cellsim({"run", fixtures + "/single.toml", "--seed", "4", "--duration", "600", "--out", "single.db",
                            "--console", "none"},
                           dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("results: single.db (run 2)"), std::string::npos) << run.err;

    auto e2 = run_cellsim({"export", "single.db", "--format", "csv"}, dir);
    ASSERT_EQ(e2.status, 0) << e2.err;
    std::vector<std::string> old_rows = lines(e.out), new_rows = lines(e2.out);
    EXPECT_TRUE(kept_in_order(old_rows, new_rows));
    EXPECT_EQ(without_cell_counts(new_rows).size() - 1, (old_rows.size() - 1) * 2);
    // The leading newline ties the match to the start of a row, and 4 is the seed given to the run
    // above.
    EXPECT_NE(e2.out.find("\n0,-1,4,net.queue,accepted users,"), std::string::npos) << e2.out;  // the new run
}

#endif

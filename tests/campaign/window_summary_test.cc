// The campaign's statistics-window lines: a warning only where the runs
// call for it as a group, a note for what MSER-5's point alone says (it
// falls after an ample warm-up in about one run of fifteen of the shipped
// load campaign, whose intervals cover).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "campaign/window_summary.h"
#include "cellsim/results_db.h"
#include "test_support.h"

namespace {

using namespace cellsim::campaign;

// 50 runs, warm-up 7000 s: `past` of them with MSER-5's point at 9000 s,
// `half` at the half-way mark of a 40000 s run, the others at 3000 s.
CampaignTable campaign_of(int past, int half) {
    CampaignTable t;
    for (int64_t run = 1; run <= 50; ++run) {
        const double transient = run <= past ? 9000 : run <= past + half ? 20000 : 3000;
        t.scalars.push_back({run, "simulation", "warm-up (s)", 7000, true, true});
        t.scalars.push_back({run, "simulation", "transient (s)", transient, true, true});
        t.scalars.push_back({run, "simulation", "transient share", transient / 40000, true, true});
    }
    return t;
}

TEST(CampaignWindow, WarnsOnlyWhereTheRunsCallForItAndNotesTheRest) {
    struct Case {
        int past, half;
        size_t warnings;
        std::vector<const char*> notes;
    };
    const Case cases[] = {
        {0, 0, 0, {}},
        {4, 0, 0, {"in 4 of 50 runs MSER-5 places the end of the start-up transient after the warm-up"}},
        {0, 1, 0, {"in 1 of 50 runs MSER-5 finds the occupancy still changing at half the run"}},
        {3, 4, 0, {"in 4 of 50 runs MSER-5 finds", "in 3 of 50 runs MSER-5 places"}},
        {0, 5, 1, {}},  // a tenth of the runs: the runs are too short
        {0, 50, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.past << " past the warm-up, " << c.half << " at half the run");
        const CampaignTable t = campaign_of(c.past, c.half);
        const std::vector<std::string> w = campaign_window_warnings(t), n = campaign_window_notes(t);
        ASSERT_EQ(w.size(), c.warnings);
        if (c.warnings) {
            EXPECT_NE(w[0].find(std::to_string(c.half) + " of 50 runs spend half their time"), std::string::npos)
                << w[0];
        }
        ASSERT_EQ(n.size(), c.notes.size());
        for (size_t i = 0; i < n.size(); ++i) EXPECT_NE(n[i].find(c.notes[i]), std::string::npos) << n[i];
    }
}

// What the sweep reads for these lines, from a file: the window scalars of
// the complete runs alone, giving the lines the whole table gives.
TEST(CampaignWindow, TheWindowTableHoldsTheCompleteRunsWindowScalarsAlone) {
    const std::string db_path = campaign_test::fresh_dir("window_table") + "/c.db";
    {
        cellsim::ResultsDb db(db_path);
        for (int run = 1; run <= 12; ++run) {
            cellsim::RunRecord rec;
            rec.run_number = run;
            rec.scenario = "s.toml";
            rec.seed = static_cast<uint64_t>(run);
            rec.status = run == 12 ? "error" : "completed";
            rec.complete = run != 12;
            cellsim::RunResults res;
            const double transient = run <= 2 ? 20000 : 3000;  // two of the eleven complete runs: a warning
            res.scalars = {{"net.queue", "m", 1.0 * run, false},
                           {"simulation", "warm-up (s)", 7000, true},
                           {"simulation", "transient (s)", transient, true},
                           {"simulation", "transient share", transient / 40000, true}};
            db.write_run(rec, res);
        }
    }
    const CampaignTable window = load_window_table(db_path), whole = load_campaign_table(db_path);
    ASSERT_EQ(window.scalars.size(), 11u * 3);
    for (const StoredScalar& s : window.scalars) {
        EXPECT_EQ(s.module, "simulation");
        EXPECT_LE(s.run_id, 11);
    }
    EXPECT_EQ(campaign_window_warnings(window), campaign_window_warnings(whole));
    EXPECT_EQ(campaign_window_notes(window), campaign_window_notes(whole));
    ASSERT_EQ(campaign_window_warnings(window).size(), 1u);
    EXPECT_NE(campaign_window_warnings(window)[0].find("2 of 11 runs"), std::string::npos);
}

}  // namespace

// The campaign's statistics-window lines: a warning only where the runs
// call for it as a group, a note for what MSER-5's point alone says (it
// falls after an ample warm-up in about one run of fifteen of the shipped
// load campaign, whose intervals cover).
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "campaign/window_summary.h"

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

}  // namespace

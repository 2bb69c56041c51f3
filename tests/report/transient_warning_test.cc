// The campaign page's warning that the start-up transient left in a
// blocking metric's counts puts it below the steady-state theory: it reads
// the warm-up for the windowed metric and the whole run for whole-run
// counts, and says nothing where the warm-up leaves no measurable shortfall.
#include <string>

#include <gtest/gtest.h>

#include "run_cellsim.h"

namespace {

using cellsim_test::fresh_dir;
using cellsim_test::read_file;
using cellsim_test::run_cellsim;

std::string page_of(const std::string& dir, const std::string& warmup) {
    const auto sweep = run_cellsim({"sweep", std::string(CELLSIM_TEST_FIXTURES) + "/report/fill_campaign.toml", "--set",
                                    "simulation.warmup=" + warmup, "--out", dir + "/fill.db", "--quiet"});
    EXPECT_EQ(sweep.status, 0) << sweep.err;
    const auto report = run_cellsim({"report", dir + "/fill.db"});
    EXPECT_EQ(report.status, 0) << report.err;
    return read_file(dir + "/fill.html");
}

bool warns_of(const std::string& html, const std::string& metric) {
    const std::string start = "The runs start with empty cells";
    for (size_t at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
        const std::string line = html.substr(at, html.find("</p>", at) - at);
        if (line.find("&quot;" + metric + "&quot; counted") != std::string::npos) return true;
    }
    return false;
}

TEST(TransientWarning, ReadsTheWarmUpForWindowedCountsAndTheWholeRunOtherwise) {
    struct Case {
        const char* warmup;
        bool windowed, whole_run;
    };
    // Calls of 60 and 70 s: a 700 s warm-up leaves e^-10 of the fill; 20 s
    // leaves most of it; whole-run counts hold it whatever the warm-up.
    for (const Case& c : {Case{"700", false, true}, Case{"20", true, true}}) {
        SCOPED_TRACE(c.warmup);
        const std::string html = page_of(fresh_dir(std::string("transient_warning_") + c.warmup), c.warmup);
        EXPECT_EQ(warns_of(html, "blocking probability"), c.windowed);
        EXPECT_EQ(warns_of(html, "whole-run blocking"), c.whole_run);
        EXPECT_NE(html.find("theory (product form, exact)"), std::string::npos);
    }
}

}  // namespace

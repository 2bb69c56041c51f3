// The report names the scenario relative to the directory it is made in
// when the scenario lies below it: the recorded absolute path would show
// the directories of the machine (a picture of the page in the docs did).
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "report/shown_path.h"
#include "run_cellsim.h"

namespace fs = std::filesystem;

TEST(ShownPath, RelativeBelowTheCurrentDirectoryElseAsRecorded) {
    const std::string here = fs::canonical(cellsim_test::fresh_dir("shown_path")).string();
    fs::current_path(here);
    const struct {
        std::string path, shown;
    } cases[] = {
        {here + "/scenarios/tarq-load.toml", "scenarios/tarq-load.toml"},
        {here + "/a/../b.toml", "b.toml"},
        {fs::path(here).parent_path().string() + "/other/x.toml",
         fs::path(here).parent_path().string() + "/other/x.toml"},
        {"/x.toml", "/x.toml"},
        {"scenarios/tarq.toml", "scenarios/tarq.toml"},
    };
    for (const auto& c : cases) EXPECT_EQ(cellsim::report::shown_path(c.path), c.shown) << c.path;
}

TEST(ShownPath, TheCampaignPageShowsTheScenarioAsTheUserReachesIt) {
    const std::string dir = cellsim_test::fresh_dir("shown_path_page");
    fs::create_directories(dir + "/scenarios");
    fs::copy_file(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", dir + "/scenarios/tarq-load.toml");
    const auto sweep = cellsim_test::run_cellsim(
        {"sweep", "scenarios/tarq-load.toml", "--vary", "load=60", "--reps", "1", "--set", "simulation.duration=300",
         "--set", "simulation.warmup=0", "--out", "results/c.db", "--quiet"},
        cellsim_test::in_dir(dir));
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const auto report = cellsim_test::run_cellsim({"report", "results/c.db"}, cellsim_test::in_dir(dir));
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html = cellsim_test::read_file(dir + "/results/c.html");
    EXPECT_NE(html.find("<dt>scenario</dt><dd>scenarios/tarq-load.toml</dd>"), std::string::npos);
    EXPECT_EQ(html.find("<dd>" + fs::canonical(dir).string()), std::string::npos);
}

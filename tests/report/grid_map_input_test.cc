// The run page's grid map from the subqueue figures of a results file: a
// file that names subqueues past the largest grid (16 x 16 cells), with
// more digits than a number holds or with cell numbers in the billions,
// still gives the page, its map sized by the cells a controller can have.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cellsim/results_db.h"
#include "report/campaign_report.h"
#include "run_cellsim.h"

namespace {

TEST(GridMapInput, SubqueuesPastTheLargestGridAreNoCells) {
    const struct {
        const char* extra;  // a kernel scalar beside cell 3's
        const char* grid;   // what the page says of the map
    } cases[] = {
        {"Subqueue 99999999999.Mean Occupancy (packets)", "2 x 2 cells"},
        {"Subqueue 256.Mean Occupancy (packets)", "2 x 2 cells"},
        {"Subqueue 1000.Peak Occupancy (packets)", "2 x 2 cells"},
        {"Subqueue 255.Mean Occupancy (packets)", "16 x 16 cells"},
    };
    const std::string dir = cellsim_test::fresh_dir("grid_map_input");
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        const std::string db_path = dir + "/run" + std::to_string(++k) + ".db";
        {
            cellsim::ResultsDb db(db_path);
            cellsim::RunRecord rec;
            rec.scenario = dir + "/no-such-scenario.toml";
            rec.status = "completed";
            rec.complete = true;
            cellsim::RunResults res;
            res.scalars = {{"net.queue", "Subqueue 3.Mean Occupancy (packets)", 1.5, true},
                           {"net.queue", c.extra, 2, true}};
            db.write_run(rec, res);
            db.close();
        }
        std::string page;
        ASSERT_NO_THROW(page = cellsim::report::run_report(db_path, 1, {}));
        EXPECT_NE(page.find(c.grid), std::string::npos);
    }
}

}  // namespace

// Runs of different scenarios in one file (written before `run` refused
// them, or by hand): the campaign table keeps each scenario a point of its
// own, told apart by the entries in which the scenarios differ, and pools
// only the replications of one scenario.
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "campaign/campaign_table.h"
#include "cellsim/results_db.h"
#include "cellsim/scenario.h"
#include "test_support.h"

namespace {

using cellsim::campaign::CampaignTable;

const std::string tiny = std::string(CELLSIM_TEST_FIXTURES) + "/tarq_tiny.toml";

// One stored run: the tiny fixture with `sets`, its seed, its campaign
// parameters (applied as --set too) and the value of its one scalar.
struct FixtureRun {
    std::vector<std::string> sets;
    uint64_t seed;
    std::vector<std::pair<std::string, std::string>> params;
    double erlangs;
    bool records_scenario = true;  // false: made by a cellsim that kept no scenario text
};

struct SplitCase {
    const char* name;
    std::vector<FixtureRun> runs;
    std::vector<std::string> keys;    // the scenario entries the runs differ in
    std::vector<std::string> points;  // "param=value,...: n mean" of Erlangs, in the table's order
};

void write_runs(const std::string& db_path, const std::vector<FixtureRun>& runs) {
    cellsim::ResultsDb db(db_path);
    int64_t number = 0;
    for (const FixtureRun& r : runs) {
        cellsim::Scenario sc = cellsim::load_scenario(tiny);
        for (const std::string& s : r.sets) cellsim::apply_override(sc, s);
        for (const auto& [path, value] : r.params) cellsim::apply_override(sc, path + "=" + value);
        sc.sim.seed = r.seed;
        cellsim::RunRecord rec;
        rec.run_number = r.params.empty() ? 0 : ++number;
        rec.scenario = tiny;
        rec.seed = r.seed;
        rec.status = "completed";
        rec.complete = true;
        if (r.records_scenario) rec.attrs.emplace_back("scenario", cellsim::scenario_text(sc));
        if (!r.params.empty()) rec.attrs.emplace_back("replication", std::to_string(r.seed - 1));
        rec.params = r.params;
        cellsim::RunResults res;
        res.scalars.push_back({"net.source", "Erlangs", r.erlangs});
        db.write_run(rec, res);
    }
}

std::vector<std::string> point_lines(const CampaignTable& t) {
    std::vector<std::string> out;
    for (const auto& pm : cellsim::campaign::point_metrics(t, {"Erlangs"})) {
        std::string point;
        for (const auto& p : t.points[pm.point])
            point += fmt::format("{}{}={}", point.empty() ? "" : ",", p.path, p.value);
        out.push_back(fmt::format("{}: {} {:g}", point, pm.summary.n, pm.summary.mean));
    }
    return out;
}

const std::string grid = "net.queue.Network Grid Size";
const std::string handover = "net.queue.Handover Time";

const std::vector<SplitCase>& cases() {
    static const std::vector<SplitCase> c = {
        // The default run, an 8 x 8 run and another seed of the default: two
        // scenarios, the first with two replications.
        {"grid_sizes_in_a_file_of_single_runs",
         {{{}, 1, {}, 1}, {{grid + "=8", "net.source.number of cells=64"}, 1, {}, 2}, {{}, 2, {}, 3}},
         {"net.source.number of cells", grid},
         {"net.source.number of cells=1,net.queue.Network Grid Size=1: 2 2",
          "net.source.number of cells=64,net.queue.Network Grid Size=8: 1 2"}},
        // A campaign point whose runs were made with two durations.
        {"durations_at_one_campaign_point",
         {{{}, 1, {{handover, "constant (5000)"}}, 1},
          {{}, 2, {{handover, "constant (5000)"}}, 3},
          {{"simulation.duration=70"}, 3, {{handover, "constant (5000)"}}, 10},
          {{}, 1, {{handover, "constant (100)"}}, 4}},
         {"simulation.duration"},
         {handover + "=constant (5000),simulation.duration=35.0: 2 2",
          handover + "=constant (5000),simulation.duration=70.0: 1 10",
          handover + "=constant (100),simulation.duration=35.0: 1 4"}},
        // Many replications of one point, of which only the last was made
        // with another scenario: every entry it differs in, in the order
        // the scenario has them.
        {"the_last_of_many_replications_differs",
         {{{}, 1, {{handover, "constant (5000)"}}, 1},
          {{}, 2, {{handover, "constant (5000)"}}, 3},
          {{}, 3, {{handover, "constant (5000)"}}, 5},
          {{}, 4, {{handover, "constant (5000)"}}, 7},
          {{"simulation.duration=70", grid + "=8", "net.source.number of cells=64"},
           5,
           {{handover, "constant (5000)"}},
           10}},
         {"simulation.duration", "net.source.number of cells", grid},
         {handover + "=constant (5000),simulation.duration=35.0,net.source.number of cells=1," + grid + "=1: 4 4",
          handover + "=constant (5000),simulation.duration=70.0,net.source.number of cells=64," + grid + "=8: 1 10"}},
        // A distribution's text: the value as written, without its quotes.
        {"call_durations_in_a_file_of_single_runs",
         {{{}, 1, {}, 1}, {{"net.source.Call Duration=constant (500)"}, 1, {}, 5}},
         {"net.source.Call Duration"},
         {"net.source.Call Duration=constant (1000): 1 1", "net.source.Call Duration=constant (500): 1 5"}},
        // A run that kept no scenario text pools with none of the others.
        {"a_run_without_its_scenario_text",
         {{{}, 1, {}, 1}, {{grid + "=2"}, 1, {}, 2}, {{}, 2, {}, 7, false}},
         {grid},
         {grid + "=1: 1 1", grid + "=2: 1 2", grid + "=(not recorded): 1 7"}},
    };
    return c;
}

class ScenarioSplit : public testing::TestWithParam<SplitCase> {};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST_P(ScenarioSplit, EachScenarioIsAPointOfItsOwn) {
    const SplitCase& c = GetParam();
    const std::string db = campaign_test::fresh_dir(std::string("split_") + c.name) + "/r.db";
    write_runs(db, c.runs);
    const CampaignTable t = cellsim::campaign::load_campaign_table(db);
    EXPECT_EQ(t.scenario_keys, c.keys);
    EXPECT_EQ(point_lines(t), c.points);
    const std::string note = cellsim::campaign::scenario_split_note(t);
    EXPECT_NE(note.find("the runs are of different scenarios (they differ in " + c.keys.front()), std::string::npos)
        << note;
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioSplit, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<SplitCase>& i) { return std::string(i.param.name); });

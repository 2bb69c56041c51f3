// The campaign commands through the real cellsim binary and the TARQ
// plug-in: the shipped load sweep (shortened), results, export, failures
// with a command that reproduces them, and usage errors.
#include <cmath>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "campaign/campaign_db.h"
#include "campaign/campaign_table.h"
#include "test_support.h"

#ifdef CELLSIM_EXE

using campaign_test::fresh_dir;
using campaign_test::run_program;

namespace {
// The scenario the tests below share. It declares a sweep over five values of `load`, 56.25 and
// 93.75 among them, so editing that sweep changes the run counts and table rows expected here.
const std::string load_scenario_file = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml";

// The arguments are taken by value so that the binary can be put in front of them as argv[0];
// callers pass only the subcommand and its options. The outcome carries the exit status and both
// output streams separately.
campaign_test::Outcome run_cellsim(std::vector<std::string> args, const std::string& cwd = "") {
    args.insert(args.begin(), CELLSIM_EXE);
    return run_program(args, cwd);
}
}  // namespace

// One campaign database is made once and then read by each later step, so the sweep has to succeed
// first: its status is an ASSERT, and what follows would mean nothing without it.
TEST(EndToEnd, LoadSweepResultsAndExport) {
    std::string dir = fresh_dir("e2e");
    std::string db = dir + "/load.db";
    auto s = run_cellsim({"sweep", load_scenario_file, "--set", "simulation.duration=300", "--set",
                          "simulation.warmup=0", "--reps", "2", "--out", db, "--jobs", "4"});
    ASSERT_EQ(s.status, 0) << s.err;
    // Five loads times two replications make the ten runs.
    EXPECT_NE(s.err.find("10/10 runs done, 0 failed"), std::string::npos) << s.err;

    auto r = run_cellsim({"results", db, "--metric", "blocking probability"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("10 runs at 5 parameter points (10 completed, 0 failed)"), std::string::npos) << r.out;
    // Keyed by the named parameter, in Erlangs per cell.
    EXPECT_EQ(r.out.substr(r.out.find("\n\n") + 2, 6), "load  ") << r.out;
    // The leading newline and trailing space tie each load to the first column of a row, so the
    // same digits elsewhere in the table do not count.
    for (const char* load : {"\n56.25 ", "\n93.75 "}) EXPECT_NE(r.out.find(load), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("blockage"), std::string::npos) << "--metric shows one metric";

    // The derived metric is in the database beside the scalars it is made of.
    cellsim::campaign::CampaignTable t = cellsim::campaign::load_campaign_table(db);
    // Scalars are regrouped by run and keyed "module:name", so that a metric can be compared with
    // the counts of its own run and not of another replication.
    std::map<int64_t, std::map<std::string, double>> by_run;
    for (const auto& sc : t.scalars) by_run[sc.run_id][sc.module + ":" + sc.name] = sc.value;
    ASSERT_EQ(by_run.size(), 10u);
    // The inner map is bound by non-const reference because operator[] inserts 0 for a key that is
    // absent. A run without a received count thus reads 0 and stops at the ASSERT_GT, which also
    // keeps the division below from dividing by zero.
    for (auto& [run, v] : by_run) {
        double received = v["net.queue:Input Stream 0.Packets Received (packets)"];
        ASSERT_GT(received, 0);
        EXPECT_DOUBLE_EQ(v["metrics:blocking probability"], v["net.queue:newcall_drop"] / received);
    }

    auto csv = run_cellsim({"export", db, "--format", "csv", "--metric", "Erlangs"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // The varied parameter has a column of its own between the run and the replication.
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "run,load,replication,seed,module,metric,value");
    // Run 10 is replication 1 of load 93.75: run ids count from 1 and replications from 0, so the
    // last of two replications is 1.
    EXPECT_NE(csv.out.find("\n10,93.75,1,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",net.source,Erlangs,93.75\n"), std::string::npos) << csv.out;

    // A --where on a parameter the campaign lacks would select nothing.
    for (const char* command : {"results", "export"}) {
        auto typo = run_cellsim({command, db, "--where", "lod=56.25"});
        EXPECT_EQ(typo.status, 2) << command;
        EXPECT_NE(typo.err.find("no parameter 'lod' (parameters: 'load'; did you mean 'load'?)"), std::string::npos)
            << typo.err;
    }

    // The same campaign again: nothing to do.
    auto again = run_cellsim({"sweep", load_scenario_file, "--set", "simulation.duration=300", "--set",
                              "simulation.warmup=0", "--reps", "2", "--out", db});
    // The --set values and the replications must match the first sweep for its runs to be
    // recognised. --jobs is left out here, and the ten runs still count as done.
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.err.find("0 runs to do, 10 already in"), std::string::npos) << again.err;
}

// What the commands say of a campaign of one run counts it in the
// singular, and a finished campaign leaves nothing beside its database
// (nor does collecting it again).
TEST(EndToEnd, AOneRunCampaignIsCountedInTheSingularAndLeavesOnlyItsDatabase) {
    std::string dir = fresh_dir("one_run");
    std::string db = dir + "/one.db";
    // The --vary of `load` takes the place of the scenario's five values, which leaves one point.
    auto s = run_cellsim({"sweep", load_scenario_file, "--set", "simulation.duration=300", "--set",
                          "simulation.warmup=0", "--vary", "load=60", "--reps", "1", "--out", db});
    ASSERT_EQ(s.status, 0) << s.err;
    for (const char* line : {"sweep: 1 point x 1 replication: 1 run to do, 0 already in", "sweep: 1/1 run done",
                             "sweep: 1 run: 1 completed, 0 failed"})
        EXPECT_NE(s.err.find(line), std::string::npos) << line << "\n" << s.err;
    auto r = run_cellsim({"results", db});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(": 1 run at 1 parameter point (1 completed, 0 failed)"), std::string::npos) << r.out;
    auto c = run_cellsim({"collect", db});
    EXPECT_EQ(c.status, 0) << c.err;
    std::vector<std::string> left;
    // The listing comes after collect, so leftovers of either command show, and before the report,
    // which writes one.html into the same directory.
    for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"one.db"});

    auto page = run_cellsim({"report", db, "--out", dir + "/one.html"});
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string html = campaign_test::read_file(dir + "/one.html");
    // The closing "<" pins the end of the text, so a plural "points" would not match.
    EXPECT_NE(html.find("1 (1 completed, 0 failed) at 1 parameter point<"), std::string::npos);
}

TEST(EndToEnd, AFailedRunIsReportedWithACommandThatReproducesIt) {
    std::string dir = fresh_dir("fail");
    std::string db = dir + "/f.db";
    // The second --vary holds two values parted by the comma, so one load gives two points, and
    // with one replication two runs. The negative mean makes the second one fail while the first
    // completes.
    auto s = run_cellsim(
        {"sweep", load_scenario_file, "--set", "simulation.duration=100", "--set", "simulation.warmup=0", "--reps", "1",
         "--out", db, "--vary", "load=56.25", "--vary",
         "net.source.Call Interarrival Time=exponential (1),exponential (-1000)"});  // a simulation error
    EXPECT_EQ(s.status, 1) << s.err;
    EXPECT_NE(s.err.find("2 runs: 1 completed, 1 failed (run 2;"), std::string::npos) << s.err;

    auto r = run_cellsim({"results", db, "--failed"});
    // Reporting a failure is itself a success: sweep exits 1 for the failed run, results exits 0.
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("failed runs"), std::string::npos) << r.out;
    std::vector<cellsim::campaign::StoredRun> runs = cellsim::campaign::CampaignView(db).runs();
    // An ASSERT, since runs[1] is read next.
    ASSERT_EQ(runs.size(), 2u);
    const auto& failed = runs[1];
    EXPECT_FALSE(failed.complete);
    EXPECT_NE(failed.status, "completed");
    EXPECT_NE(r.out.find(failed.command), std::string::npos) << r.out;
    // The command runs the same failing run again.
    auto again = run_program({"/bin/sh", "-c", failed.command + " --out '" + dir + "/again.db' --console none"});
    // Status 1 is a failed run; a command line that no longer parsed would end with 2, as the
    // usage errors below do.
    EXPECT_EQ(again.status, 1) << failed.command << "\n" << again.err;
}

TEST(EndToEnd, UsageErrorsExitTwo) {
    std::string dir = fresh_dir("usage");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"sweep", load_scenario_file, "--vary", "net.nosuch.X=1,2"}, "nosuch"},
        {{"sweep", load_scenario_file, "--until", "blockage:width<=1"}, "--until"},
        // A limit no interval meets would run every point to --max-reps.
        {{"sweep", load_scenario_file, "--until", "blocking probability:relhalfwidth<=0"}, "positive number"},
        {{"sweep", load_scenario_file, "--until", "blocking probability:halfwidth<=-0.01"}, "positive number"},
        {{"sweep", load_scenario_file, "--min-reps", "5"}, "--min-reps goes with --until"},
        {{"sweep", load_scenario_file, "--level", "0.9"}, "--level goes with --until"},
        {{"sweep", load_scenario_file, "--until", "blocking probability:relhalfwidth<=0.1", "--min-reps", "1"},
         "--min-reps"},
        {{"sweep", load_scenario_file, "--until", "blocking probability:relhalfwidth<=0.1", "--max-reps", "4"},
         "--max-reps 4 is below the 10 replications"},
        {{"sweep", load_scenario_file, "--until", "blocking probability:relhalfwidth<=0.1", "--level", "1.5"},
         "--level"},
        // Misspelt, or one of several targets misspelt: refused before any run.
        {{"sweep", load_scenario_file, "--until", "bloking probability:relhalfwidth<=0.1"},
         "a run writes no scalar or metric \"bloking probability\"; did you mean 'blocking probability'?"},
        {{"sweep", load_scenario_file, "--until", "blocking probability:relhalfwidth<=0.1", "--until",
          "net.queue:newcall_dorp:halfwidth<=5"},
         "did you mean 'net.queue:newcall_drop'?"},
        {{"sweep", load_scenario_file, "--no-wait"}, "--no-wait"},
        {{"sweep", load_scenario_file, "--reps", "0"}, "--reps"},
        {{"results", dir + "/missing.db"}, "missing.db"},
        {{"export", dir + "/missing.db", "--format", "xml"}, "xml"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--out");
        args.push_back(dir + "/u.db");
        // Only sweep keeps the --out pair just appended; results and export name their database as
        // a positional argument, so the two elements are cut off again.
        if (args[0] != "sweep") args.resize(args.size() - 2);
        auto o = run_cellsim(args, dir);
        EXPECT_EQ(o.status, 2) << args[1] << " " << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        // The directory is shared by all cases, so a database left by one would also fail those
        // after it.
        EXPECT_FALSE(std::filesystem::exists(dir + "/u.db")) << "no run before the refusal: " << o.err;
    }
}

// Several targets, all of which must hold, at another level; a target not
// met within --max-reps makes the status 1 and says so.
TEST(EndToEnd, PrecisionTargetsAllHoldOrTheStatusSaysNot) {
    const std::string dir = fresh_dir("until");
    const std::vector<std::string> base{"sweep",  load_scenario_file,
                                        "--set",  "simulation.duration=1500",
                                        "--set",  "simulation.warmup=500",
                                        "--vary", "load=93.75",
                                        "--reps", "2",
                                        "--jobs", "4"};
    // Each call extends a copy of the base arguments and writes to its own database, so the second
    // sweep does not start from the replications of the first.
    auto with = [&](std::vector<std::string> extra, const std::string& db) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("--out");
        args.push_back(dir + "/" + db);
        return run_cellsim(args, dir);
    };
    // --min-reps 3 exceeds the base's --reps 2, and the summary accordingly says the targets are
    // judged from 3 replications; --level 0.9 appears there as 90 %.
    auto met = with({"--until", "blocking probability:relhalfwidth<=0.5", "--until", "Erlangs:halfwidth<=1",
                     "--min-reps", "3", "--level", "0.9"},
                    "met.db");
    EXPECT_EQ(met.status, 0) << met.err;
    EXPECT_NE(met.err.find("precision targets blocking probability:relhalfwidth<=0.5 and Erlangs:halfwidth<=1 (90 % "
                           "intervals, judged from 3 replications): met at 1 of 1 point"),
              std::string::npos)
        << met.err;
    EXPECT_NE(met.err.find(" reps  blocking probability: mean"), std::string::npos) << met.err;

    // Both targets are on the same metric, so the stricter one decides. At a mean of 0.02, a
    // relative half-width of 0.0001 asks for an interval of 0.000002 either side, out of reach for
    // three replications.
    auto unmet = with({"--until", "blocking probability:relhalfwidth<=0.5", "--until",
                       "blocking probability:relhalfwidth<=0.0001", "--min-reps", "2", "--max-reps", "3"},
                      "unmet.db");
    // The status is 1 although no run need have failed: an unmet target is enough.
    EXPECT_EQ(unmet.status, 1) << unmet.err;
    EXPECT_NE(unmet.err.find("NOT met     3 reps"), std::string::npos) << unmet.err;
    EXPECT_NE(unmet.err.find("the target is not met at 1 of 1 points within --max-reps 3 (status 1)"),
              std::string::npos)
        << unmet.err;
}

#endif

// Campaigns that cannot silently give wrong results, end to end through the
// cellsim binary: metrics added after the runs, the wide export read back,
// and (below) warnings, provenance and replications.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "campaign/campaign_table.h"
#include "campaign/content_hash.h"
#include "test_support.h"

using campaign_test::fresh_dir;
using campaign_test::read_file;
using campaign_test::run_program;

namespace {

namespace fs = std::filesystem;

// Runs the built binary with `args`, in `cwd` when given. The argument list is taken by value
// because the program's path is put in front of it, so callers can reuse and extend their own
// list.
campaign_test::Outcome run_cellsim(std::vector<std::string> args, const std::string& cwd = "") {
    args.insert(args.begin(), CELLSIM_EXE);
    return run_program(args, cwd);
}

// The shipped load campaign copied into `dir` (with the packet format it
// finds beside it), so a test may edit it.
std::string copy_load_campaign(const std::string& dir) {
    std::string src = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/";
    fs::copy_file(src + "tarq-load.toml", dir + "/load.toml");
    fs::copy_file(src + "call.pkformat.toml", dir + "/call.pkformat.toml");
    return dir + "/load.toml";
}

// The temporary stream is closed at the end of the statement, so the text is in the file before a
// program started next reads it.
void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

// RFC 4180 rows (no embedded line breaks in these tables).
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (quoted) {
                // Inside quotes a doubled quote stands for one quote character, and its second
                // half is skipped; a single quote ends the quoted part. The cell "a ""b"""
                // therefore reads as a "b". This test has to come before the one for the closing
                // quote.
                if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') cell += '"', ++i;
                else if (c == '"') quoted = false;
                else cell += c;
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        // The last cell has no comma after it, so it is added here. A line ending in a comma gives
        // an empty last cell.
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Two loads with two replications each make 4 runs, the number the tests using this sweep expect.
// Changing the list means changing those counts and the run names they look for.
const std::vector<std::string> short_sweep{
    "--vary", "load=56.25,93.75",    "--reps", "2", "--set",  "simulation.duration=300",
    "--set",  "simulation.warmup=0", "--jobs", "2", "--quiet"};

std::vector<std::string> sweep_args(const std::string& scenario, const std::string& db,
                                    std::vector<std::string> extra = {}) {
    std::vector<std::string> a{"sweep", scenario, "--out", db};
    a.insert(a.end(), short_sweep.begin(), short_sweep.end());
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

}  // namespace

// A metric is a formula over stored scalars, so declaring one later must give values for runs
// already made, with no new sweep. The test asks for the metric before and after it is declared,
// over the same database.
TEST(CampaignIntegrity, AMetricAddedAfterTheRunsCoversEveryStoredRun) {
    std::string dir = fresh_dir("metric_later");
    std::string scenario = copy_load_campaign(dir), db = dir + "/c.db";
    // Named, with notes: runs show as <name>/<point>/<replication>.
    std::string text = read_file(scenario);
    // 11 is the length of "[campaign]\n". The header is written back with the two keys directly
    // under it, so they belong to that table.
    text.replace(text.find("[campaign]\n"), 11, "[campaign]\nname = \"blocking study\"\nnotes = \"short runs\"\n");
    std::ofstream(scenario) << text;
    auto s = run_cellsim(sweep_args(scenario, db));
    ASSERT_EQ(s.status, 0) << s.err;
    auto named = run_cellsim({"export", db, "--wide", "--metric", "Erlangs"});
    // The leading line break ties the match to the start of a row: run 1, its full name, load
    // 56.25, replication 0.
    EXPECT_NE(named.out.find("\n1,blocking study/load=56.25/0,56.25,0,"), std::string::npos) << named.out;

    // Not declared when the runs were made: an error naming the close match.
    auto before = run_cellsim({"results", db, "--metric", "handover share"});
    EXPECT_EQ(before.status, 2);
    EXPECT_NE(before.err.find("--metric \"handover share\": no completed run has a scalar or metric of that name"),
              std::string::npos)
        << before.err;

    // The line lands in the last table of the file, so this works only while that table holds the
    // metrics. The + 1 keeps the ratio finite in a run with no drops.
    append(scenario, "\"handover share\" = \"handover_drop / (total_drop + 1)\"\n");
    auto after = run_cellsim(
        {"export", db, "--metric", "handover share", "--metric", "net.queue:handover_drop", "--metric", "total_drop"});
    ASSERT_EQ(after.status, 0) << after.err;
    std::map<std::string, std::map<std::string, double>> by_run;
    auto rows = csv_rows(after.out);
    ASSERT_EQ(rows[0], (std::vector<std::string>{"run", "load", "replication", "seed", "module", "metric", "value"}));
    // Maps run to metric to value. The metric column holds the bare name even where the module was
    // given on the command line, hence "handover_drop" below.
    for (size_t i = 1; i < rows.size(); ++i) by_run[rows[i][0]][rows[i][5]] = std::stod(rows[i][6]);
    ASSERT_EQ(by_run.size(), 4u) << after.out;
    for (auto& [run, v] : by_run) {
        // Must stop the test before the lookups below: operator[] on a map would add a missing
        // metric as 0, and the comparison could then pass on made-up zeros.
        ASSERT_EQ(v.size(), 3u) << "run " << run;
        EXPECT_DOUBLE_EQ(v["handover share"], v["handover_drop"] / (v["total_drop"] + 1)) << "run " << run;
    }

    // One given on the command line, over a metric of the scenario; a
    // syntax error in it is a usage error.
    auto cli = run_cellsim({"results", db, "--metric-expr", "twice=2 * {handover share}", "--metric", "twice"});
    ASSERT_EQ(cli.status, 0) << cli.err;
    EXPECT_NE(cli.out.find("\ncampaign blocking study: short runs\n"), std::string::npos) << cli.out;
    EXPECT_NE(cli.out.find("metrics  twice"), std::string::npos) << cli.out;
    auto bad = run_cellsim({"export", db, "--metric-expr", "broken=2 *"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("metric \"broken\""), std::string::npos) << bad.err;
}

// Both exports come from one database, and each long row is looked up in the wide table. A count
// at the end shows that the wide table has no metric cell left over.
TEST(CampaignIntegrity, TheWideExportReadsBackAsTheLongOne) {
    std::string dir = fresh_dir("wide");
    std::string db = dir + "/c.db";
    auto s = run_cellsim(sweep_args(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", db));
    ASSERT_EQ(s.status, 0) << s.err;

    auto longer = run_cellsim({"export", db});
    auto wide = run_cellsim({"export", db, "--wide"});
    ASSERT_EQ(longer.status, 0) << longer.err;
    ASSERT_EQ(wide.status, 0) << wide.err;
    auto lrows = csv_rows(longer.out), wrows = csv_rows(wide.out);
    ASSERT_EQ(wrows.size(), 5u);  // header and 4 runs
    const std::vector<std::string>& head = wrows[0];
    ASSERT_GE(head.size(), 6u);
    // Five columns identify the run and the metrics follow. The fixed indexes used below (2 for
    // the load, 4 for the seed) depend on this order.
    EXPECT_EQ(std::vector<std::string>(head.begin(), head.begin() + 5),
              (std::vector<std::string>{"run", "name", "load", "replication", "seed"}));
    // Every long row is one cell of the wide table: same run, same value.
    std::map<std::string, size_t> col;
    for (size_t c = 0; c < head.size(); ++c) col[head[c]] = c;
    std::map<std::string, size_t> row_of_run;
    for (size_t r = 1; r < wrows.size(); ++r) row_of_run[wrows[r][0]] = r;
    size_t checked = 0;
    for (size_t r = 1; r < lrows.size(); ++r) {
        const auto& l = lrows[r];  // run, load, replication, seed, module, metric, value
        // A wide column has the bare metric name, or module:name where the bare one is not a
        // heading.
        std::string name = col.count(l[5]) ? l[5] : l[4] + ":" + l[5];
        // Guards col[name] below, which would otherwise add the name with index 0 and compare
        // against the run column.
        ASSERT_TRUE(col.count(name)) << name;
        const auto& w = wrows.at(row_of_run.at(l[0]));
        EXPECT_EQ(w[2], l[1]);
        EXPECT_EQ(w[4], l[3]);
        // Compared as text, so both exports must print a value with the same digits.
        EXPECT_EQ(w[col[name]], l[6]) << "run " << l[0] << " " << name;
        ++checked;
    }
    // With 30 columns, 25 of them metrics, 4 runs give 100 long rows; adding the 4 * 5 identifying
    // cells makes 120 = 4 * 30. A run lacking a metric would break the equality.
    EXPECT_EQ(checked + 4 * 5, 4 * (head.size()));     // every metric cell came from one long row
    EXPECT_EQ(wrows[1][1], "tarq-load/load=56.25/0");  // the campaign's name: the scenario's stem by default
    EXPECT_EQ(wrows[1][2], "56.25");
    EXPECT_EQ(wrows[4][1], "tarq-load/load=93.75/1");
    EXPECT_EQ(wrows[4][2], "93.75");

    // Per point: the statistics of each metric side by side, numbers typed in JSON.
    auto points = run_cellsim(
        {"export", db, "--wide", "--points", "--metric", "blocking probability", "--format", "json"});
    ASSERT_EQ(points.status, 0) << points.err;
    EXPECT_NE(points.out.find("{\"load\": 56.25, \"n(blocking probability)\": 2, \"mean(blocking probability)\": "),
              std::string::npos)
        << points.out;
}

// Tells growth from change: new values of the varied parameter and more replications extend a
// campaign, while an edited scenario is refused with status 2 and leaves the database as it was.
TEST(CampaignIntegrity, ExtendingAfterEditingTheScenarioIsRefusedNamingTheChange) {
    std::string dir = fresh_dir("edited");
    std::string scenario = copy_load_campaign(dir), db = dir + "/c.db";
    // Later steps change this list by position: 1 is the scenario and 7 the number of
    // replications. Keep those places when adding arguments.
    std::vector<std::string> sweep{"sweep", scenario, "--out", db, "--vary", "load=56.25", "--reps", "2", "--quiet"};
    auto first = run_cellsim(sweep);
    ASSERT_EQ(first.status, 0) << first.err;
    // Another value of the varied parameter and more replications are no
    // edit: they extend the campaign.
    auto grown = run_cellsim({"sweep", scenario, "--out", db, "--vary", "load=56.25,65.625", "--reps", "2", "--quiet"});
    ASSERT_EQ(grown.status, 0) << grown.err;
    // Two loads with two replications: the two runs stored before and two new ones.
    ASSERT_EQ(cellsim::campaign::CampaignView(db).runs().size(), 4u);

    // The duration edited in the file, then more replications asked for.
    std::string text = read_file(scenario);
    size_t at = text.find("duration  = 40000.0");
    ASSERT_NE(at, std::string::npos);
    // 19 is the length of the text replaced, including the two spaces before the equals sign. The
    // assertion above catches a scenario file that is laid out differently.
    text.replace(at, 19, "duration  = 20000.0");
    std::ofstream(scenario) << text;
    sweep[7] = "4";
    auto refused = run_cellsim(sweep);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("holds runs of another scenario than " + scenario +
                               " is now: simulation.duration is 40000.0 there, 20000.0 now. Extending it would pool "
                               "different experiments: give --new"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(cellsim::campaign::CampaignView(db).runs().size(), 4u) << "nothing added";

    // Another file altogether (here with another formula for the load).
    std::string other = dir + "/other.toml";
    // Starts from the text already edited, so this file differs from the stored runs in its
    // duration as well as in the formula. The check looks for the formula's difference alone.
    std::string o = text;
    o.replace(o.find("${load * 16}"), 12, "${load * 8}");
    std::ofstream(other) << o;
    std::vector<std::string> other_sweep = sweep;
    other_sweep[1] = other;
    auto refused_other = run_cellsim(other_sweep);
    EXPECT_EQ(refused_other.status, 2);
    EXPECT_NE(refused_other.err.find("net.source.Call Duration is \"exponential (${load * 16})\" there, "
                                     "\"exponential (${load * 8})\" now"),
              std::string::npos)
        << refused_other.err;

    // --new: a fresh file beside the old one, which is left as it was.
    sweep.push_back("--new");
    // Dropped so that the announcement of the new file can be looked for on standard error.
    // "--quiet" has to be in the list, because erasing the end iterator is undefined.
    sweep.erase(std::find(sweep.begin(), sweep.end(), "--quiet"));
    auto fresh = run_cellsim(sweep);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_NE(fresh.err.find("a fresh campaign file: " + dir + "/c-2.db"), std::string::npos) << fresh.err;
    // The fresh file holds one load with 4 replications, the old one two loads with 2 each. The
    // equal counts come from different sweeps.
    EXPECT_EQ(cellsim::campaign::CampaignView(dir + "/c-2.db").runs().size(), 4u);
    EXPECT_EQ(cellsim::campaign::CampaignView(db).runs().size(), 4u);
}

// A run is identified by its scenario and seed. Storing the same pair again is refused unless
// --replace is given, since a repeated run would count as a second replication without adding
// information.
TEST(CampaignIntegrity, TheSameSeedIsNotStoredTwice) {
    std::string dir = fresh_dir("same_seed");
    std::string db = dir + "/r.db";
    std::vector<std::string> run{"run",     "--duration", "200",  "--warmup", "0",
                                 "--quiet", "--console",  "none", "--out",    db};
    auto first = run_cellsim(run);
    ASSERT_EQ(first.status, 0) << first.err;
    // Tried twice, so that a refusal which left something behind would show in the second attempt.
    for (int again = 0; again < 2; ++again) {
        auto twice = run_cellsim(run);
        EXPECT_EQ(twice.status, 2);
        EXPECT_NE(twice.err.find("already holds this run (run id 1: the same scenario and seed 1"), std::string::npos)
            << twice.err;
    }
    // Another seed is another replication; --replace runs one again in place.
    std::vector<std::string> seed2 = run;
    seed2.insert(seed2.end(), {"--seed", "2"});
    ASSERT_EQ(run_cellsim(seed2).status, 0);
    run.push_back("--replace");
    ASSERT_EQ(run_cellsim(run).status, 0);
    auto r = run_cellsim({"results", db, "--metric", "Erlangs"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four attempts to store after the first run leave 2 runs: the repeats were refused, seed 2
    // was added, and the replacement took the place of the run with seed 1.
    EXPECT_NE(r.out.find("2 runs at 1 parameter point (2 completed, 0 failed)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Erlangs  2  62.5"), std::string::npos) << r.out;
}

// A misspelt distribution does not stop a model: it reports a message and loads a constant
// instead. The test follows that message through a plain sweep, a strict sweep over the stored
// runs, the command that sweep suggests, and a strict sweep into a new file.
TEST(CampaignIntegrity, AStrictSweepFailsOnAMisspeltDistribution) {
    std::string dir = fresh_dir("misspelt");
    std::string db = dir + "/c.db", strict_db = dir + "/strict.db";
    std::vector<std::string> sweep{"sweep",  std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml",
                                   "--vary", "load=56.25",
                                   "--reps", "2",
                                   "--set",  "simulation.duration=100",
                                   "--set",  "simulation.warmup=0",
                                   "--set",  "net.queue.Handover Time=exponental (300)"};
    // Without --strict the runs complete, and what the models said is kept
    // with them, counted and shown.
    std::vector<std::string> plain = sweep;
    plain.insert(plain.end(), {"--out", db});
    auto p = run_cellsim(plain);
    EXPECT_EQ(p.status, 0) << p.err;
    // The message is shown once, with the number of runs that gave it and their ids, so both runs
    // share one line.
    const std::string text =
        "Unable to load specified distribution \"exponental (300.00, 0.00)\". (message, net.queue): 2 runs: 1 2";
    EXPECT_NE(
        p.err.find("sweep: 2 runs had warnings (`cellsim results " + db + " --warnings` shows them all):\n  " + text),
        std::string::npos)
        << p.err;
    auto shown = run_cellsim({"results", db, "--metric", "Erlangs"});
    EXPECT_NE(shown.out.find("(2 completed, 0 failed, 2 with warnings)"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(text), std::string::npos) << shown.out;
    auto all = run_cellsim({"results", db, "--warnings", "--metric", "Erlangs"});
    EXPECT_NE(
        all.out.find(
            "  run 2 (tarq-load/load=56.25/1):\n    message at t=0.000000 in net.queue: Unable to load specified distribution "
            "\"exponental (300.00, 0.00)\".\n      Loading a \"constant (300.00)\" distribution instead."),
        std::string::npos)
        << all.out;
    cellsim::campaign::CampaignView view(db);
    // The count is stored with each run, so it can be read back without going through the
    // program's output.
    for (const auto& r : view.runs()) EXPECT_EQ(r.warnings, 1) << r.run_number;

    // A strict sweep over those stored runs fails on them, runs nothing and
    // changes nothing; the command it gives runs the campaign again.
    std::vector<std::string> strict_over = plain;
    strict_over.insert(strict_over.end(), {"--strict"});
    auto over = run_cellsim(strict_over);
    // Status 1, as for a sweep whose runs failed, and not the 2 that refused or mistaken commands
    // give in these tests.
    EXPECT_EQ(over.status, 1) << over.err;
    EXPECT_NE(over.err.find("sweep: --strict: 2 runs already in " + db + " reported messages or warnings"),
              std::string::npos)
        << over.err;
    EXPECT_EQ(cellsim::campaign::CampaignView(db).runs().size(), 2u);
    const std::string again = "the whole campaign again, strictly, once what they report is fixed: ";
    const size_t at = over.err.find(again);
    ASSERT_NE(at, std::string::npos) << over.err;
    // Cuts out the text between the end of `again` and " (a fresh". The second argument of substr
    // is a length, so the start is subtracted from the position found.
    const std::string command = over.err.substr(at + again.size(), over.err.find(" (a fresh", at) - at - again.size());
    EXPECT_TRUE(command.ends_with(" --strict --new")) << command;
    // The printed command is a single string, and one of its arguments contains spaces and
    // parentheses. Running it through a shell checks that it is quoted well enough to be pasted.
    auto rerun = run_program({"/bin/sh", "-c", command});
    EXPECT_EQ(rerun.status, 1) << rerun.err;  // the misspelling is still there: every strict run fails on it
    EXPECT_NE(rerun.err.find("a fresh campaign file: " + dir + "/c-2.db"), std::string::npos) << rerun.err;
    EXPECT_NE(rerun.err.find("2 runs: 0 completed, 2 failed"), std::string::npos) << rerun.err;
    EXPECT_EQ(cellsim::campaign::CampaignView(db).runs().size(), 2u) << "nothing added";

    // Built from `sweep` and not `plain`, which already names the other database. With no stored
    // runs to object to, the strict sweep runs both and records them as failed.
    std::vector<std::string> strict = sweep;
    strict.insert(strict.end(), {"--strict", "--out", strict_db});
    auto s = run_cellsim(strict);
    EXPECT_EQ(s.status, 1) << s.err;
    EXPECT_NE(s.err.find("2 runs: 0 completed, 2 failed"), std::string::npos) << s.err;
    auto r = run_cellsim({"results", strict_db, "--failed"});
    EXPECT_NE(r.out.find("--strict: message: Unable to load specified distribution \"exponental (300.00, 0.00)\"."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("--strict"), std::string::npos) << "the reproducing command keeps --strict: " << r.out;
}

// The Erlangs scalar uses the whole part of each mean, so an interarrival time of 0.5 becomes 0
// and the quotient infinite. The sweep still succeeds, and the warning tells the reader not to
// take the figure at face value.
TEST(CampaignIntegrity, AMeanTheErlangsScalarCutsIsSaid) {
    std::string dir = fresh_dir("erlangs_cut");
    const std::string warning =
        "\"Erlangs\" is computed from whole means, and the mean 0.5 of \"Call Interarrival "
        "Time\" (\"exponential (0.5)\") counts as 0 (Erlangs = inf)";
    auto s = run_cellsim({"sweep", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--vary",
                          "net.source.Call Interarrival Time=exponential (0.5),exponential (1)", "--set",
                          "simulation.duration=50", "--warmup", "0", "--out", dir + "/c.db", "--quiet"});
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_NE(s.err.find("sweep: warning: module 'net.source': " + warning), std::string::npos) << s.err;
    auto whole = run_cellsim({"sweep", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", "--vary",
                              "load=56.25,60.3", "--reps", "1", "--set", "simulation.duration=50", "--warmup", "0",
                              "--out", dir + "/w.db", "--quiet"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    // 60.3 x 16 = 964.8 s is cut too: said for that value only.
    EXPECT_NE(whole.err.find("the mean 964.8 of \"Call Duration\""), std::string::npos) << whole.err;
    // 56.25 x 16 = 900 is already whole and loses nothing, so a warning about it would be false.
    EXPECT_EQ(whole.err.find("the mean 900"), std::string::npos) << whole.err;
}

// What is needed to trace a run must be stored with it: the scenario as it ran, the library used
// and the source revision. Both hashes are computed again here, independently of the stored
// values.
TEST(CampaignIntegrity, EveryRunRecordsWhatItWasMadeFrom) {
    std::string dir = fresh_dir("provenance");
    std::string db = dir + "/r.db";
    auto r = run_cellsim({"run", "--duration", "50", "--warmup", "0", "--quiet", "--console", "none", "--out", db,
                          "--set", "net.queue.Network Grid Size=3"});
    ASSERT_EQ(r.status, 0) << r.err;
    cellsim::campaign::CampaignView view(db);
    ASSERT_EQ(view.runs().size(), 1u);
    const auto& run = view.runs()[0];
    const std::string text = run.attr("scenario");
    EXPECT_NE(text.find("simulation.duration = 50.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("net.queue.Network Grid Size = 3\n"), std::string::npos) << "after --set: " << text;
    // The hash covers exactly the stored text, so a change in how the scenario is written out
    // changes it too.
    EXPECT_EQ(run.attr("scenario hash"), cellsim::campaign::sha256_hex(text));
    const std::string plugin = run.attr("library TARQ_subnet-scenario1");
    ASSERT_FALSE(plugin.empty());
    // Hashes the library file as it is on disk now, so the comparison holds only while the library
    // stays as it was during the run.
    EXPECT_EQ(run.attr("library hash TARQ_subnet-scenario1"), cellsim::campaign::file_sha256(plugin));
    EXPECT_FALSE(run.attr("source revision").empty());

    auto shown = run_cellsim({"results", db, "--provenance", "--metric", "Erlangs"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("    source revision: " + run.attr("source revision") + "\n"), std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("  scenario of run 0 (SHA-256 " + run.attr("scenario hash") + "):\n"), std::string::npos)
        << shown.out;
    auto exported = run_cellsim({"export", db, "--provenance", "--format", "json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_NE(exported.out.find("{\"run\": 0, \"name\": \"scenario hash\", \"value\": \"" + run.attr("scenario hash")),
              std::string::npos)
        << exported.out;
}

// The loads are given as 100, 56.25, 75, which is also how they would sort as text. Neither the
// order of the command line nor a text sort can therefore pass for the numeric order.
TEST(CampaignIntegrity, PointsAreOrderedByTheirNumbers) {
    std::string dir = fresh_dir("ordered");
    std::string db = dir + "/c.db";
    auto s = run_cellsim({"sweep", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", "--vary",
                          "load=100,56.25,75", "--reps", "1", "--set", "simulation.duration=50", "--warmup", "0",
                          "--out", db, "--quiet"});
    ASSERT_EQ(s.status, 0) << s.err;
    auto p = run_cellsim({"export", db, "--wide", "--points", "--metric", "Erlangs"});
    ASSERT_EQ(p.status, 0) << p.err;
    auto rows = csv_rows(p.out);
    // A header and one row for each of the three points; the fixed indexes below need all of them.
    ASSERT_EQ(rows.size(), 4u) << p.out;
    EXPECT_EQ(rows[1][0], "56.25");  // as numbers: not "100" first, as text would sort
    EXPECT_EQ(rows[2][0], "75");
    EXPECT_EQ(rows[3][0], "100");
    EXPECT_EQ(rows[3][2], "100");  // mean(Erlangs): the key is the offered load
}

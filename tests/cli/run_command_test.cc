// cellsim run end to end, on the TARQ plug-in and the kernel's probe test
// model: determinism, JSON, console redirection, Ctrl-C, failed runs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "cellsim/results_db.h"
#include "json_check.h"
#include "run_cellsim.h"

namespace fs = std::filesystem;
using namespace cellsim_test;

namespace {

// Must stay above tiny, which is built from it: objects at namespace scope in one file are
// initialized in the order they are declared.
const std::string fixtures = CELLSIM_TEST_FIXTURES;
const std::string tiny = fixtures + "/tarq_tiny.toml";

// The run's outcome without what differs between identical runs.
std::string without_wall_time(const std::string& json) {
    // Each pattern takes the comma after its value too, so a field that came last in its object
    // would not match and would stay in the text.
    std::string s = std::regex_replace(json, std::regex("\"wall_seconds\": [^,]*,"), "");
    return std::regex_replace(s, std::regex("\"database\": \"[^\"]*\","), "");
}

// The default of 1 suits a file that has had a single run written to it, since numbering starts at
// 1. The database is opened for this one call and closed again on return.
std::vector<cellsim::ScalarRow> scalars_of(const std::string& db, int64_t run = 1) {
    return cellsim::ResultsDb(db).read_scalars(run);
}

// Compares position by position, so the same scalars in another order count as different. Values
// must match exactly, with no tolerance, because two identical runs are expected to give the same
// bits.
bool same(const std::vector<cellsim::ScalarRow>& a, const std::vector<cellsim::ScalarRow>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // NaN is unequal even to itself, so without this a scalar that is NaN in both runs would
        // make identical results look different.
        bool both_nan = std::isnan(a[i].value) && std::isnan(b[i].value);
        if (a[i].module != b[i].module || a[i].name != b[i].name || (!both_nan && a[i].value != b[i].value))
            return false;
    }
    return true;
}

// A probe-model scenario (tests/fixtures/testmodel) running `script`.
std::string probe_scenario(const std::string& dir, const std::string& script) {
    // The script is pasted between double quotes in the TOML text, so it must hold no double quote
    // or backslash. The file name is fixed: a second call with the same directory overwrites the
    // first scenario.
    std::string path = dir + "/probe.toml";
    // The stream is a temporary, closed at the end of this statement, so the whole scenario is on
    // disk before the path is returned.
    std::ofstream(path) << "[simulation]\nlibraries = [\"core_testmodel\"]\nduration = 100.0\n"
                        << "model_dirs = [\"" << CELLSIM_PLUGIN_DIR << "/../test-plugins\"]\n"
                        << "[[node]]\nname = \"n\"\n[[node.module]]\nname = \"p\"\nprocess = \"core_probe\"\n"
                        << "attributes = { script = \"" << script << "\" }\n";
    return path;
}

}  // namespace

// Runs a and b share every argument and differ only in their directory; c changes only the seed.
// The default output path is relative, so separate directories keep a and b from writing to the
// same file.
TEST(RunCommand, DefaultScenarioSameSeedSameResultsOtherSeedOther) {
    std::string a = fresh_dir("determinism_a"), b = fresh_dir("determinism_b"), c = fresh_dir("determinism_c");
    // No SCENARIO: the shipped default, written to results/<stem>-<what the flags change>-seed<seed>.db.
    Outcome ra = run_cellsim({"run", "--duration", "300", "--warmup", "0", "--json"}, in_dir(a));
    Outcome rb = run_cellsim({"run", "--duration", "300", "--warmup", "0", "--json"}, in_dir(b));
    Outcome rc = run_cellsim({"run", "--duration", "300", "--warmup", "0", "--json", "--seed", "2"}, in_dir(c));
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    ASSERT_EQ(rc.status, 0) << rc.err;
    EXPECT_EQ(without_wall_time(ra.out), without_wall_time(rb.out));
    EXPECT_NE(without_wall_time(ra.out), without_wall_time(rc.out));

    // No --seed was given for these two, so seed1 in the name also pins the default seed. The
    // flags --duration and --warmup show up in the name, --json does not.
    std::string da = a + "/results/tarq-duration=300-warmup=0-seed1.db",
                db = b + "/results/tarq-duration=300-warmup=0-seed1.db";
    ASSERT_TRUE(fs::exists(da));
    ASSERT_TRUE(fs::exists(c + "/results/tarq-duration=300-warmup=0-seed2.db"));
    EXPECT_TRUE(fs::exists(da + ".console"));
    auto sa = scalars_of(da);
    // Two empty lists would compare as the same, so the equality below proves something only if
    // scalars were written.
    EXPECT_FALSE(sa.empty());
    EXPECT_TRUE(same(sa, scalars_of(db)));
    // The comparison looks at module, name and value alone, so a difference here comes from the
    // results and not from a seed repeated in the JSON.
    EXPECT_FALSE(same(sa, scalars_of(c + "/results/tarq-duration=300-warmup=0-seed2.db")));
}

// --cell-series on a scenario without a cell controller: the run goes on
// with its series, and says that no cell was sampled.
TEST(RunCommand, CellSeriesWithoutACellControllerSaysNoCellWasSampled) {
    const std::string dir = fresh_dir("cell_series_probe");
    const std::string scenario = probe_scenario(dir, "begin: self 1 1");
    Outcome o = run_cellsim({"run", scenario, "--set", "simulation.series_interval=10", "--cell-series", "--out",
                             dir + "/r.db", "--console", "none"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.err.find("warning: --cell-series: no module is a cell controller"), std::string::npos) << o.err;
    // The counterpart: the same flags on the TARQ scenario must bring no mention of the option at
    // all, so the warning depends on the scenario and not on the flag.
    Outcome cells = run_cellsim({"run", tiny, "--set", "simulation.series_interval=10", "--cell-series", "--out",
                                 dir + "/tiny.db", "--console", "none"});
    ASSERT_EQ(cells.status, 0) << cells.err;
    EXPECT_EQ(cells.err.find("--cell-series"), std::string::npos) << cells.err;
}

TEST(RunCommand, JsonIsOneValidDocumentAloneOnStandardOutput) {
    std::string dir = fresh_dir("json");
    Outcome o = run_cellsim({"run", tiny, "--json", "--out", dir + "/r.db"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(JsonCheck::valid(o.out)) << o.out;
    EXPECT_NE(o.out.find("\"status\": \"completed\""), std::string::npos);
    // The trailing comma is part of the match, so that 30 or 35 packets would not pass for 3.
    EXPECT_NE(o.out.find("\"packets_created\": 3,"), std::string::npos) << o.out;  // calls at 10, 20, 30 s
    EXPECT_NE(o.out.find("{\"module\": \"net.source\", \"name\": \"Erlangs\", \"value\": "), std::string::npos);
    EXPECT_EQ(o.err.find('{'), std::string::npos) << "JSON on standard error";
    // The models' console went to its file, not into the JSON.
    std::string console = read_file(dir + "/r.db.console");
    // An empty string is found at position 0 of any text, so an empty console would make the next
    // check fail for a misleading reason.
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(o.out.find(console.substr(0, 20)), std::string::npos);
}

// Runs one scenario four times, changing only where the console goes. The text from the first
// run's default file is the reference for the later ones, which relies on identical runs printing
// identical text.
TEST(RunCommand, ModelConsoleGoesWhereTold) {
    std::string dir = fresh_dir("console");
    Outcome file = run_cellsim({"run", tiny, "--out", dir + "/a.db"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");  // nothing of the run on standard output
    std::string console = read_file(dir + "/a.db.console");
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(file.err.find(console.substr(0, 20)), std::string::npos);

    Outcome named = run_cellsim({"run", tiny, "--out", dir + "/b.db", "--console", dir + "/named.txt"});
    EXPECT_EQ(read_file(dir + "/named.txt"), console);
    // Naming a file replaces the default one beside the database; it does not add a second copy.
    EXPECT_FALSE(fs::exists(dir + "/b.db.console"));
    EXPECT_EQ(named.out, "");

    Outcome dash = run_cellsim({"run", tiny, "--out", dir + "/c.db", "--console", "-"});
    EXPECT_EQ(dash.out, console);  // the same run, its console left on standard output

    Outcome none = run_cellsim({"run", tiny, "--out", dir + "/d.db", "--console", "none"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_FALSE(fs::exists(dir + "/d.db.console"));
}

TEST(RunCommand, InterruptedRunIsWrittenIncompleteWithStatus130) {
    std::string dir = fresh_dir("interrupt");
    RunSpec spec;
    spec.interrupt_when_err = "sim time";  // the progress line: the run is under way
    // A run that ignores the signal is killed after this, and 128 + 9 = 137 then fails the status
    // check.
    spec.timeout_s = 30;
    Outcome o = run_cellsim({"run", fixtures + "/scenario_tarq_long.toml", "--out", dir + "/r.db"}, spec);
    // 128 + 2 for SIGINT. A process simply killed by the signal would be reported with the same
    // number, so the message and the stored run below are what show that cellsim caught it and
    // finished writing.
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_NE(o.err.find("interrupted:"), std::string::npos) << o.err;
    cellsim::ResultsDb db(dir + "/r.db");
    auto runs = db.list_runs();
    // An assertion and not an expectation, because runs[0] is read next and must exist.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].record.status, "interrupted");
    EXPECT_FALSE(runs[0].record.complete);
}

TEST(RunCommand, FailedRunsAreRecordedWithStatusOne) {
    struct Case {
        const char* script;
        const char* status;
    };
    const Case cases[] = {
        {"begin: end boom", "ended"},
        {"begin: create no_such_format", "error"},
    };
    for (const Case& c : cases) {
        // The expected status names the directory, so each case has a database of its own; in a
        // shared one the second case would find two runs.
        std::string dir = fresh_dir(std::string("failed_") + c.status);
        Outcome o = run_cellsim({"run", probe_scenario(dir, c.script), "--out", dir + "/r.db", "--json"});
        EXPECT_EQ(o.status, 1) << c.script << "\n" << o.err;
        EXPECT_TRUE(JsonCheck::valid(o.out)) << o.out;
        auto runs = cellsim::ResultsDb(dir + "/r.db").list_runs();
        ASSERT_EQ(runs.size(), 1u) << c.script;
        EXPECT_EQ(runs[0].record.status, c.status);
        EXPECT_FALSE(runs[0].record.complete);
    }
}

// A simulation error is printed as it happens and once among the lines
// that say why the run ended, not a third time in the closing report.
TEST(RunCommand, ASimulationErrorIsPrintedOnceAsItHappensAndOnceAtTheEnd) {
    std::string dir = fresh_dir("error_printed");
    Outcome o = run_cellsim(
        {"run", probe_scenario(dir, "begin: create no_such_format"), "--out", dir + "/r.db", "--console", "none"});
    ASSERT_EQ(o.status, 1) << o.err;
    const std::string what = "no_such_format";
    size_t count = 0;
    // Counts each place the name occurs, moving one character on after a hit. Neither the
    // directory nor the scenario file is named like it, so a path printed in a message does not
    // add to the count.
    for (size_t at = o.err.find(what); at != std::string::npos; at = o.err.find(what, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << o.err;
    EXPECT_NE(o.err.find("error at t="), std::string::npos) << o.err;
    // The probe module p sits in node n, and the script fails in its begin step, hence time zero.
    EXPECT_NE(o.err.find("t=0.000000 n.p: "), std::string::npos) << o.err;
}

TEST(RunCommand, RecordsHowToReproduceTheRun) {
    std::string dir = fresh_dir("record");
    Outcome o = run_cellsim({"run", tiny, "--out", dir + "/r.db", "--set",
                             "net.source.Call Interarrival Time=constant (5)", "--seed", "9", "--quiet", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");  // --quiet: nothing for a completed run
    // Calls every 5 s instead of 10 s: seven arrive in 35 s.
    EXPECT_NE(o.out.find("\"packets_created\": 7,"), std::string::npos) << o.out;
    auto runs = cellsim::ResultsDb(dir + "/r.db").list_runs();
    ASSERT_EQ(runs.size(), 1u);
    const auto& rec = runs[0].record;
    EXPECT_EQ(rec.seed, 9u);
    // The recorded command is rebuilt, not copied: --out, --quiet and --json are left out, the
    // value with spaces is quoted for a shell, and the duration is written out although it was not
    // given here.
    EXPECT_EQ(rec.command,
              "cellsim run " + tiny + " --set 'net.source.Call Interarrival Time=constant (5)' --seed 9 --duration 35");
    // Looking up a missing key with [] yields an empty string, so an attribute that was not
    // recorded fails its check below without stopping the test.
    std::map<std::string, std::string> attrs(rec.attrs.begin(), rec.attrs.end());
    EXPECT_EQ(attrs["cellsim version"], CELLSIM_VERSION_TEXT);
    EXPECT_TRUE(attrs.count("host"));
    EXPECT_NE(attrs["library TARQ_subnet-scenario1"].find("TARQ_subnet-scenario1"), std::string::npos);
    EXPECT_NE(attrs["command line"].find("--seed 9"), std::string::npos);
}

TEST(RunCommand, AMissingModelLibraryIsAScenarioErrorAndLeavesNoFiles) {
    std::string dir = fresh_dir("no_library");
    std::string text = read_file(tiny);
    // 25 is the length of the text replaced: 21 characters of name, two quotes and two brackets.
    // If the fixture no longer holds that text, find gives npos and replace throws, so the test
    // cannot go on with an unchanged scenario.
    text.replace(text.find("[\"TARQ_subnet-scenario1\"]"), 25, "[\"No_Such_Library\"]");
    std::ofstream(dir + "/s.toml") << text;
    Outcome o = run_cellsim({"run", dir + "/s.toml", "--out", dir + "/r.db"});
    // Status 2 sets this apart from a run that started and failed, which gives 1 and is recorded
    // in the database.
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("No_Such_Library"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir + "/r.db"));
    EXPECT_FALSE(fs::exists(dir + "/r.db.console"));
}

// A failed run counts in no statistic: the mended scenario's runs may join
// its file, and the readers see one scenario.
TEST(RunCommand, AFailedRunDoesNotHoldItsFileToItsScenario) {
    std::string dir = fresh_dir("mended");
    const std::string db = dir + "/r.db";
    Outcome failed = run_cellsim({"run", tiny, "--out", db, "--console", "none", "--quiet", "--set",
                                  "net.source.Call Interarrival Time=exponential (0)"});
    ASSERT_EQ(failed.status, 1) << failed.err;
    // Same file but without the --set, so this run's scenario differs from the one already stored
    // there.
    Outcome mended = run_cellsim({"run", tiny, "--out", db, "--console", "none", "--quiet"});
    EXPECT_EQ(mended.status, 0) << mended.err;
    Outcome shown = run_cellsim({"results", db, "--metric", "Erlangs"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The failed run is still listed and counted as failed, yet it adds no second parameter point.
    EXPECT_NE(shown.out.find("2 runs at 1 parameter point (1 completed, 1 failed"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("different scenarios"), std::string::npos) << shown.out;
}

// Changes too long for a file name name the file by the scenario's hash:
// another scenario, another name; the same, the same file.
TEST(RunCommand, LongChangesNameTheDefaultFileByTheScenariosHash) {
    std::string dir = fresh_dir("long_changes");
    const std::vector<std::string> run = {
        "run",       tiny,
        "--console", "none",
        "--set",     "net.source.Call Interarrival Time=constant (10.000000000000000000000000)",
        "--set",     "net.source.Call Duration=constant (1000.00000000000000000000000)"};
    std::vector<std::string> other = run;
    // Replaces the last argument, the call duration. The padding zeros in all these values only
    // add length, so that the changes do not fit in a file name.
    other.back() = "net.source.Call Duration=constant (500.000000000000000000000000)";
    Outcome a = run_cellsim(run, in_dir(dir)), b = run_cellsim(other, in_dir(dir));
    std::vector<std::string> seed2 = run;
    seed2.insert(seed2.end(), {"--seed", "2"});
    Outcome c = run_cellsim(seed2, in_dir(dir));
    std::smatch ma, mb, mc;
    // Group 2 is the 12-digit hash and group 3 the seed. Requiring run 1 each time shows that
    // every run started a file of its own, though all three share a directory.
    const std::regex name("results: (results/tarq_tiny-([0-9a-f]{12})-seed([12])\\.db) \\(run 1\\)");
    ASSERT_TRUE(std::regex_search(a.err, ma, name)) << a.err;
    ASSERT_TRUE(std::regex_search(b.err, mb, name)) << b.err;
    ASSERT_TRUE(std::regex_search(c.err, mc, name)) << c.err;
    EXPECT_NE(ma[2].str(), mb[2].str());
    // The seed is not part of the hash; it appears only in its own place in the name.
    EXPECT_EQ(ma[2].str(), mc[2].str());
    EXPECT_EQ(mc[3].str(), "2");
}

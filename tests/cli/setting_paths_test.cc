// Every bad [simulation] value through every path that can give it: the
// scenario file, --set, the command's flag and a campaign value. Each path
// must refuse it with the same words and status 2 before any run (no
// results database appears), and the checks between settings see every
// source at once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cellsim/settings.h"
#include "run_cellsim.h"

namespace fs = std::filesystem;
using namespace cellsim_test;

namespace {

// Other tests rest on these two values: the warm-up of 35 s is too long only because the duration
// is 35, and the recorded command is expected to hold seed 1 and duration 35.
const std::string tiny = std::string(CELLSIM_TEST_FIXTURES) + "/tarq_tiny.toml";  // duration 35, seed 1

// One setting in its two spellings. Text needs quotes in TOML but none on a command line, so a
// duration of "1h" in the file is a plain 1h after --set or --duration.
struct Assignment {
    const char* key;
    const char* file;  // the TOML value in [simulation]
    const char* text;  // the same on a command line
    const char* flag;  // `cellsim run`'s flag for it, nullptr without
};

// A case holds more than one assignment when the fault lies between settings. All of them are
// applied together in each path.
struct SettingCase {
    const char* name;
    std::vector<Assignment> values;
    const char* message;  // the same in every path
    bool vary = true;     // also given as a campaign value
};

// The table is a local static, so it is built on first use and does not depend on the order in
// which globals are initialized. Messages between settings stop after "(35 s, " because the place
// the duration came from follows, and that differs between paths. A warm-up of 200 s is valid by
// itself and is refused only beside the duration of 100 s.
const std::vector<SettingCase>& cases() {
    static const std::vector<SettingCase> c = {
        {"duration_zero",
         {{"duration", "0", "0", "--duration"}},
         "'duration' must be a positive number of simulated seconds, got 0"},
        {"duration_negative",
         {{"duration", "-5.5", "-5.5", "--duration"}},
         "'duration' must be a positive number of simulated seconds, got -5.5"},
        {"duration_infinite",
         {{"duration", "inf", "inf", "--duration"}},
         "'duration' must be a positive number of simulated seconds, got inf"},
        {"duration_text",
         {{"duration", "\"1h\"", "1h", "--duration"}},
         "'duration' must be a positive number of simulated seconds, got string \"1h\""},
        {"seed_negative",
         {{"seed", "-1", "-1", "--seed"}},
         "'seed' must be a whole number from 0 to 18446744073709551615, got -1"},
        {"seed_fraction",
         {{"seed", "1.5", "1.5", "--seed"}},
         "'seed' must be a whole number from 0 to 18446744073709551615, got 1.5"},
        {"warmup_negative",
         {{"warmup", "-1", "-1", "--warmup"}},
         "'warmup' must be simulated seconds (0 or more), or \"auto\", got -1"},
        {"warmup_text",
         {{"warmup", "\"soon\"", "soon", "--warmup"}},
         "'warmup' must be simulated seconds (0 or more), or \"auto\", got string \"soon\""},
        {"series_interval_negative",
         {{"series_interval", "-1", "-1", nullptr}},
         "'series_interval' must be simulated seconds (0 or more; 0: no series), got -1"},
        {"neighbour_seeding_unknown",
         {{"neighbour_seeding", "\"wall\"", "wall", nullptr}},
         "'neighbour_seeding' must be \"run\" or \"clock\", got string \"wall\""},
        {"libraries_empty",
         {{"libraries", "[]", "", nullptr}},
         "'libraries' must be a list of model library names, at least one, got an empty list",
         false},
        // Between settings: judged once every source is applied.
        {"warmup_as_long_as_the_run",
         {{"warmup", "35.0", "35", "--warmup"}},
         "[simulation]: 'warmup' (35 s) must be shorter than 'duration' (35 s, "},
        {"warmup_beyond_a_shorter_duration",
         {{"warmup", "200.0", "200", "--warmup"}, {"duration", "100.0", "100", "--duration"}},
         "[simulation]: 'warmup' (200 s) must be shorter than 'duration' (100 s, "},
        {"auto_warmup_without_series",
         {{"warmup", "\"auto\"", "auto", "--warmup"}},
         "[simulation]: 'warmup' = \"auto\" finds the warm-up in the sampled series, and 'series_interval' is 0 "
         "(the default): give a series_interval above 0"},
    };
    return c;
}

// tarq_tiny.toml with the case's values written into its [simulation].
std::string scenario_with(const SettingCase& c, const std::string& dir) {
    std::ifstream in(tiny);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const Assignment& a : c.values) {
        const std::string line = std::string(a.key) + " = " + a.file + "\n";
        // The newline before the key and the space after it make this match a whole key at the
        // start of a line, not a part of a longer one.
        const size_t at = text.find("\n" + std::string(a.key) + " ");
        if (at != std::string::npos) {
            // The match starts at the newline before the key, so the replacement begins one
            // further on and takes in the line's own newline. With "\nseed = 1\n" at 0 the next
            // newline is at 9, and the 9 characters from 1 to 9 are replaced.
            text.replace(at + 1, text.find('\n', at + 1) - at, line);
        } else {
            // A key the fixture lacks goes right below the heading, which keeps it inside
            // [simulation] whatever tables follow. The fixture must therefore contain that heading
            // on a line of its own.
            const size_t section = text.find("[simulation]\n") + std::string("[simulation]\n").size();
            text.insert(section, line);
        }
    }
    const std::string path = dir + "/scenario.toml";
    std::ofstream(path) << text;
    return path;
}

// One way of giving the values: a label for failure messages and the arguments, to which the test
// adds --out.
struct Path {
    const char* name;
    std::vector<std::string> args;
};

// Builds two to four command lines for a case. Only the first reads a changed scenario; the others
// start from the untouched fixture and carry the values as arguments. duration_zero has all four,
// neighbour_seeding_unknown lacks the flag path, and libraries_empty has just the file and --set.
std::vector<Path> paths_of(const SettingCase& c, const std::string& dir) {
    std::vector<Path> out;
    out.push_back({"file", {"run", scenario_with(c, dir)}});
    Path set{"--set", {"run", tiny}};
    Path flag{"flag", {"run", tiny}};
    Path vary{"campaign value", {"sweep", tiny}};
    bool flags = true;
    for (const Assignment& a : c.values) {
        const std::string assignment = std::string("simulation.") + a.key + "=" + a.text;
        set.args.insert(set.args.end(), {"--set", assignment});
        // Each --vary gets a single value, so the sweep has the same settings to judge as the
        // plain run.
        vary.args.insert(vary.args.end(), {"--vary", assignment});
        if (a.flag) flag.args.insert(flag.args.end(), {a.flag, a.text});
        // One assignment without a flag rules out the whole flag path, since the case could then
        // be given only in part.
        flags = flags && a.flag;
    }
    out.push_back(set);
    if (flags) out.push_back(flag);
    if (c.vary) out.push_back(vary);
    return out;
}

class BadSetting : public testing::TestWithParam<SettingCase> {};

// Keeps googletest from printing the bytes of the struct; it has to stay in the namespace of
// SettingCase.
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST_P(BadSetting, IsRefusedAlikeByEveryPath) {
    const SettingCase& c = GetParam();
    const std::string dir = fresh_dir(std::string("setting_") + c.name);
    // The reference is not const because --out is appended to each path's own arguments.
    for (Path& p : paths_of(c, dir)) {
        SCOPED_TRACE(p.name);
        const std::string out = dir + "/r.db";
        p.args.insert(p.args.end(), {"--out", out});
        const Outcome o = run_cellsim(p.args, in_dir(dir));
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        // The paths share one database name and run in turn, so a database left by one of them
        // would fail the later ones as well. The first failure is the one to look at.
        EXPECT_FALSE(fs::exists(out)) << "a run started";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadSetting, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<SettingCase>& i) { return std::string(i.param.name); });

// The file's warm-up is as long as its run; a longer --duration (or --set)
// mends it, as the checks between settings come after every source.
TEST(SettingSources, ALaterSourceMendsWhatTheFileAloneWouldBreak) {
    const std::string dir = fresh_dir("setting_mended");
    // Only the file spelling is used here, so the command-line text, the flag and the message stay
    // empty.
    SettingCase c{"", {{"warmup", "35.0", "", nullptr}}, ""};
    const std::string file = scenario_with(c, dir);
    // The file alone has to be refused first, or the successes below would not show that the later
    // source made the difference.
    EXPECT_EQ(run_cellsim({"run", file, "--out", dir + "/bad.db", "--console", "none"}).status, 2);
    for (const std::vector<std::string>& longer : {std::vector<std::string>{"--duration", "100"},
                                                   std::vector<std::string>{"--set", "simulation.duration=100"}}) {
        // The option names the database, giving --duration.db and --set.db, so the two runs do not
        // share a file.
        std::vector<std::string> args{"run",       file,   "--out",  dir + "/" + longer[0] + ".db",
                                      "--console", "none", "--quiet"};
        args.insert(args.end(), longer.begin(), longer.end());
        const Outcome o = run_cellsim(args);
        EXPECT_EQ(o.status, 0) << longer[0] << ": " << o.err;
    }
}

// A flag's value goes into the run's reproducing command, so the command
// gives the same run.
TEST(SettingSources, TheRecordedCommandCarriesTheWarmupFlag) {
    const std::string dir = fresh_dir("setting_command");
    const Outcome o = run_cellsim(
        {"run", tiny, "--warmup", "5", "--out", dir + "/r.db", "--console", "none", "--quiet", "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    sqlite3* db = nullptr;
    // Opening read-only does not create a missing file, so a run that stored nothing fails here.
    ASSERT_EQ(sqlite3_open_v2((dir + "/r.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT command FROM run", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into a
    // string first.
    const std::string command = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    // The warm-up given by its flag is recorded as a --set, and the seed and duration appear
    // although only the scenario gave them.
    EXPECT_NE(command.find("--set simulation.warmup=5 --seed 1 --duration 35"), std::string::npos) << command;
}

// The flags are the table's: each with its setting's help, on `run` and
// (the warm-up) on `sweep`.
TEST(SettingSources, FlagsShowTheirSettingsHelp) {
    const Outcome run = run_cellsim({"run", "--help"});
    const Outcome sweep = run_cellsim({"sweep", "--help"});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(sweep.status, 0);
    int flags = 0;
    for (const cellsim::SettingDecl& d : cellsim::simulation_settings()) {
        // Settings without a flag are reached through the file or --set, so run's help need not
        // list them.
        if (d.flag.empty()) continue;
        ++flags;
        // Only the start of the help text is compared, so the rest may be laid out freely; substr
        // accepts a shorter text.
        const std::string help(d.help.substr(0, 40));
        EXPECT_NE(run.out.find(std::string(d.flag)), std::string::npos) << d.flag;
        EXPECT_NE(run.out.find(help), std::string::npos) << d.flag << "\n" << run.out;
    }
    // The count keeps the loop from passing with nothing checked. Giving another setting a flag
    // means raising it.
    EXPECT_EQ(flags, 3);
    EXPECT_NE(sweep.out.find(std::string(cellsim::find_setting("warmup")->help.substr(0, 40))), std::string::npos)
        << sweep.out;
}

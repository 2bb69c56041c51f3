// Command-line mistakes: an unknown command or option names the nearest
// valid ones, a number out of range says the range in words, each error is
// said once, and an attribute of the wrong type for a shipped model is
// found when the scenario is loaded. All exit with status 2.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "run_cellsim.h"

using cellsim_test::run_cellsim;

namespace {

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". An absent text gives 0.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Each case runs the program once and looks for its message as a fragment of the error output, so
// a fragment may stop early, as the one ending in "(commands: run, " does.
TEST(CommandLineMessages, NameTheNearestAndTheRangeInWords) {
    const std::string load = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml";
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The short forms -j and -n are expected back under their long names, --jobs and --count, so a
    // message is matched by the long name even where the case types the short one.
    const Case cases[] = {
        {{"swep", load}, "cellsim: unknown command 'swep'; did you mean 'sweep'? (commands: run, "},
        {{"resluts", "x.db"}, "did you mean 'results'?"},
        {{"sweep", load, "--rep", "3"}, "cellsim sweep: unknown option '--rep'; did you mean '--reps'?"},
        {{"run", "--seeed=3"}, "cellsim run: unknown option '--seeed'; did you mean '--seed'?"},
        {{"results", "x.db", "--metrc", "a"}, "cellsim results: unknown option '--metrc'; did you mean '--metric'?"},
        {{"run", "a.toml", "b.toml"}, "cellsim run: unexpected argument 'b.toml'"},
        {{"sweep", load, "-j", "-1"},
         "--jobs: -1 is not allowed: give 0 or more worker processes (0: the cores available)"},
        {{"sweep", load, "--array-size", "0"}, "--array-size: 0 is not allowed: give 1 or more array tasks"},
        {{"dist", "exponential (3)", "-n", "0"}, "--count: 0 is not allowed: give from 1 to 10000000 outcomes"},
        {{"sweep", load, "--run-timeout", "soon"}, "--run-timeout: 'soon' is not a number"},
    };
    for (const Case& c : cases) {
        auto o = run_cellsim(c.args);
        std::string what = c.args[0] + " " + c.args.back();
        EXPECT_EQ(o.status, 2) << what << "\n" << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << what << " gave: " << o.err;
        EXPECT_EQ(
            o.err.find(
                "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368"),
            std::string::npos)
            << o.err;
        // The search above already proves one occurrence; the exact count also fails on a message
        // printed twice.
        EXPECT_EQ(count_of(o.err, c.message), 1u) << "said once: " << o.err;
    }
}

TEST(CommandLineMessages, AnAttributeOfTheWrongTypeIsFoundAtLoad) {
    std::string dir = cellsim_test::fresh_dir("attr_type");
    std::string text = cellsim_test::read_file(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml");
    // The test rests on this exact spelling in the shipped scenario. If it changes there, the
    // assertion stops the test before replace is called with npos, which would throw.
    size_t at = text.find("\"Start Time\" = 0.0");
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of the text searched for above: 12 for the quoted name, 3 for " = " and 3
    // for "0.0". The two must change together.
    text.replace(at, 18, "\"Start Time\" = \"0\"");
    std::filesystem::copy_file(std::string(CELLSIM_SOURCE_DIR) + "/scenarios/call.pkformat.toml",
                               dir + "/call.pkformat.toml");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(dir + "/typed.toml") << text;
    // Both commands are given the same output path, so a file left by the first would also fail
    // the check in the second pass.
    for (const char* command : {"run", "sweep"}) {
        auto o = run_cellsim({command, dir + "/typed.toml", "--out", dir + "/x.db"});
        EXPECT_EQ(o.status, 2) << command;
        EXPECT_NE(o.err.find("typed.toml:"), std::string::npos) << o.err;
        EXPECT_NE(
            o.err.find("module 'net.source': TARQ_source reads attribute 'Start Time' as float, got string \"0\""),
            std::string::npos)
            << o.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/x.db")) << "nothing written";
    }
}

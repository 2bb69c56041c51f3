// Tracing, trace points, breakpoints and the animation record.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core_test_helpers.h"

using namespace cellsim;
using namespace cellsim::testing;

namespace {

// Switches tracing, labelled traces, breakpoints and the animation record on through RunOptions
// and compares the probe's scalars, the messages and the written files with what is expected. The
// tests with tracing off and on share one script, so any difference comes from the options alone.
// Output goes to the temporary directory under names that carry the process id, which keeps test
// processes running side by side apart; it is read back line by line and then removed.
std::string temp_path(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("cellsim_core_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

std::vector<std::string> lines_of(const std::string& path) {
    // A file that cannot be opened gives no lines, so the size checks in the callers fail.
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Uses each facility once or twice, with one label the options select and one they do not (fcall
// and other, stop_here and elsewhere). The last trace comes at t=2 to show a time other than 0.
const char* script =
    "begin: debug, inhibited, ltrace fcall, ltrace other, trace \"hello trace\", section \"state (x)\", "
    "bkpt stop_here, bkpt elsewhere, anim init 1 0, self 2 1; self 1: trace later";

}  // namespace

TEST(CoreTrace, OffByDefault) {
    ScenarioBuilder b(5.0);
    b.probe("n", "a", script);
    RunResults r = run_simulation(b.sc, RunOptions{});
    EXPECT_EQ(scalar(r, "n.a", "debug"), 0);
    EXPECT_EQ(scalar(r, "n.a", "inhibited"), 0);
    EXPECT_EQ(scalar(r, "n.a", "ltrace fcall"), 0);
    // Neither breakpoint is reported when no label is listed.
    EXPECT_TRUE(r.messages.empty());
}

TEST(CoreTrace, TraceLinesCarryTimeAndModule) {
    ScenarioBuilder b(5.0);
    b.probe("n", "a", script);
    b.probe("n", "quiet", "begin: inhibited, debug");
    RunOptions opt;
    opt.trace = true;
    opt.trace_file = temp_path("trace.txt");
    // Restricts tracing to n.a; n.quiet runs along as the module left out.
    opt.trace_modules = {"n.a"};
    opt.ltrace_labels = {"fcall"};
    opt.break_labels = {"stop_here"};
    RunResults r = run_simulation(b.sc, opt);
    ASSERT_EQ(r.status, RunStatus::Completed);
    EXPECT_EQ(scalar(r, "n.a", "debug"), 11);  // SimE_Debug and the global trace
    EXPECT_EQ(scalar(r, "n.a", "inhibited"), 0);
    // A 1 means that tracing is on but leaves this module out. With tracing off altogether the
    // value is 0, as the test above shows.
    EXPECT_EQ(scalar(r, "n.quiet", "inhibited"), 1);
    EXPECT_EQ(scalar(r, "n.a", "ltrace fcall"), 1);
    EXPECT_EQ(scalar(r, "n.a", "ltrace other"), 0);

    const std::vector<std::string> trace = lines_of(opt.trace_file);
    // Two lines at t=0 and one at t=2. A plain trace is marked with "|" and a section with "*".
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_NE(trace[0].find("0.000000 n.a | hello trace"), std::string::npos) << trace[0];
    EXPECT_NE(trace[1].find("0.000000 n.a * state (x)"), std::string::npos) << trace[1];
    EXPECT_NE(trace[2].find("2.000000 n.a | later"), std::string::npos) << trace[2];
    std::filesystem::remove(opt.trace_file);

    // Only the listed breakpoint is reported.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].kind, "breakpoint");
    EXPECT_EQ(r.messages[0].module, "n.a");
    EXPECT_NE(r.messages[0].lines[0].find("stop_here"), std::string::npos);
}

TEST(CoreTrace, AnimationWritesOneJsonLinePerStateUpdate) {
    ScenarioBuilder b(5.0);
    // The C++ literal holds a\b with a single backslash, which has to appear doubled in the JSON
    // line.
    b.probe("n", "a", "begin: anim init 1 1, self 1 1; self 1: anim \"a\\b\" 0 0");
    RunOptions opt;
    opt.animate_file = temp_path("anim.jsonl");
    RunResults r = run_simulation(b.sc, opt);
    ASSERT_EQ(r.status, RunStatus::Completed);
    const std::vector<std::string> anim = lines_of(opt.animate_file);
    // Removed before the checks on its content, so a failure there leaves no file behind.
    std::filesystem::remove(opt.animate_file);
    ASSERT_EQ(anim.size(), 2u);
    EXPECT_EQ(anim[0], R"({"time":0,"module":"n.a","state":"init","forced":1,"enter":1})");
    EXPECT_EQ(anim[1], R"({"time":1,"module":"n.a","state":"a\\b","forced":0,"enter":0})");  // backslash escaped
}

TEST(CoreTrace, UnknownTracedModuleOrUnwritableFileIsAnError) {
    ScenarioBuilder b(5.0);
    b.probe("n", "a", "");
    RunOptions opt;
    // The module name is checked although opt.trace is not set.
    opt.trace_modules = {"n.nosuch"};
    EXPECT_THROW(run_simulation(b.sc, opt), ScenarioError);
    // Fresh options, so that the bad module name above cannot be what causes this error.
    RunOptions opt2;
    opt2.trace = true;
    opt2.trace_file = "/nonexistent-dir/trace.txt";
    EXPECT_THROW(run_simulation(b.sc, opt2), ScenarioError);
}

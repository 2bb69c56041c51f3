// `cellsim dimension` through the real binary: the shipped load campaign
// at shorter runs, its bad inputs and impossible targets (each a message
// naming what is wrong and its status), and a dimensioning interrupted in
// its second stage that resumes to the root of an uninterrupted one, and
// the same on Slurm (sbatch and squeue stood in) left queued by --no-wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "json_check.h"
#include "run_cellsim.h"

using namespace cellsim_test;

namespace {

const std::string load_scenario_file = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml";

// The shipped campaign at runs of 12000 s (warm-up 4000 s): a few seconds.
std::vector<std::string> dimension_args(const std::string& db, std::vector<std::string> extra,
                                        const std::string& param = "load") {
    std::vector<std::string> a{
        "dimension", load_scenario_file,       "--param", param, "--set", "simulation.duration=12000",
        "--set",     "simulation.warmup=4000", "--out",   db,    "-j",    "2"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

double json_field(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex re("\"" + key + "\": ([-0-9.eE+]+|null)");
    if (!std::regex_search(json, m, re) || m[1] == "null") return NAN;
    return std::stod(m[1]);
}

}  // namespace

// Every way the question can be wrong, with the status scripts test: 2 for
// the command line or scenario, 1 for a root the range does not hold.
TEST(DimensionCommand, ErrorsNameTheCauseWithTheirStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int status;
        const char* says;
        const char* param = "load";
    } cases[] = {
        {"misspelt metric", {"--target", "blocking probabilty<=0.02"}, 2, "did you mean"},
        {"no comparison", {"--target", "blocking probability=0.02"}, 2, "no <= or >="},
        {"bad value", {"--target", "blocking probability<=two"}, 2, "\"two\" is not a number"},
        {"bad range", {"--target", "blocking probability<=0.02", "--range", "90,60"}, 2, "LO below HI"},
        {"no precision", {"--target", "blocking probability<=0.02", "--precision", "0"}, 2, "positive number"},
        {"text parameter",
         {"--target", "blocking probability<=0.02", "--range", "1,2"},
         2,
         "is not a number",
         "net.source.Packet Format"},
        {"another parameter varied",
         {"--target", "blocking probability<=0.02", "--range", "1,2"},
         2,
         "also varies 'load'",
         "simulation.warmup"},
        {"met nowhere", {"--target", "blocking probability<=0.0001", "--range", "60,90"}, 1, "met nowhere"},
        {"met everywhere", {"--target", "blocking probability<=0.5", "--range", "60,90"}, 1, "met everywhere"},
        {"not monotone", {"--target", "blocking probability>=0.02", "--range", "60,90"}, 1, "not monotone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh_dir(std::string("dimension_") + std::to_string(&c - cases));
        const Outcome o = run_cellsim(dimension_args(dir + "/d.db", c.extra, c.param), in_dir(dir));
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << o.out;
    }
    // A misspelt parameter is refused at its name.
    const std::string dir = fresh_dir("dimension_param");
    Outcome o = run_cellsim({"dimension", load_scenario_file, "--param", "lood", "--target",
                             "blocking probability<=0.02", "--range", "60,90", "--out", dir + "/d.db"},
                            in_dir(dir));
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("lood"), std::string::npos) << o.err;
}

// Interrupted once its first stage has run, the same command resumes from
// the database and ends at the root of an uninterrupted run, digit for
// digit; the JSON has every key and the theory's root lies in the range.
TEST(DimensionCommand, ResumedAfterAnInterruptGivesTheSameRoot) {
    const std::string dir = fresh_dir("dimension_resume");
    const std::vector<std::string> target{"--target", "blocking probability<=0.02", "--precision", "0.5", "--json"};
    const Outcome whole = run_cellsim(dimension_args(dir + "/whole.db", target), in_dir(dir));
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_TRUE(JsonCheck::valid(whole.out)) << whole.out;
    for (const char* key : {"param", "root", "low", "high", "level", "runs", "theory_root"})
        EXPECT_NE(whole.out.find(std::string("\"") + key + "\":"), std::string::npos) << key;
    const double root = json_field(whole.out, "root"), low = json_field(whole.out, "low"),
                 high = json_field(whole.out, "high"), theory = json_field(whole.out, "theory_root");
    EXPECT_LE(low, root);
    EXPECT_LE(root, high);
    EXPECT_LE((high - low) / 2, 0.5);
    EXPECT_GT(theory, 56.25);
    EXPECT_LT(theory, 93.75);

    RunSpec stop = in_dir(dir);
    stop.interrupt_when_err = "replications: root";  // the first stage's line
    const Outcome cut = run_cellsim(dimension_args(dir + "/cut.db", target), stop);
    ASSERT_EQ(cut.status, 130) << cut.err;
    EXPECT_NE(cut.err.find("the same command resumes"), std::string::npos) << cut.err;
    const Outcome resumed = run_cellsim(dimension_args(dir + "/cut.db", target), in_dir(dir));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.out, std::regex_replace(whole.out, std::regex("whole\\.db"), "cut.db"));

    // `results` reads the file like any campaign's.
    const Outcome results = run_cellsim({"results", dir + "/cut.db", "--metric", "blocking probability"}, in_dir(dir));
    EXPECT_EQ(results.status, 0) << results.err;
    EXPECT_NE(results.out.find("load"), std::string::npos) << results.out;
}

// The capacity curve: one root per value of another parameter, each from a
// database of its own, the same as dimensioning at that value alone.
TEST(DimensionCommand, CurveGivesTheRootAtEachValue) {
    const std::string dir = fresh_dir("dimension_curve");
    const std::vector<std::string> target{"--target", "blocking probability<=0.02", "--precision", "1", "--json"};
    std::vector<std::string> curve_args = dimension_args(dir + "/curve.db", target);
    curve_args.insert(curve_args.end(), {"--vary", "net.queue.Handover Time=exponential (150),exponential (600)"});
    const Outcome curve = run_cellsim(curve_args, in_dir(dir));
    ASSERT_EQ(curve.status, 0) << curve.err;
    ASSERT_TRUE(JsonCheck::valid(curve.out)) << curve.out;
    EXPECT_NE(curve.out.find("\"vary\": \"net.queue.Handover Time\""), std::string::npos) << curve.out;
    EXPECT_NE(curve.out.find("curve-2.db"), std::string::npos) << curve.out;

    std::vector<std::string> one_args = dimension_args(dir + "/one.db", target);
    one_args.insert(one_args.end(), {"--set", "net.queue.Handover Time=exponential (600)"});
    const Outcome one = run_cellsim(one_args, in_dir(dir));
    ASSERT_EQ(one.status, 0) << one.err;
    const std::string second = curve.out.substr(curve.out.find("exponential (600)"));
    EXPECT_EQ(json_field(second, "root"), json_field(one.out, "root")) << curve.out << one.out;
    EXPECT_EQ(json_field(second, "theory_root"), json_field(one.out, "theory_root"));
    // Shorter stays mean more handovers per call: the curve moves.
    EXPECT_NE(json_field(curve.out, "root"), json_field(one.out, "root"));
}

namespace {

void write_program(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// A stand-in cluster's sbatch: logs its arguments, then with RUN runs each
// array task of the submission at once, side by side, as a cluster with
// free nodes would.
std::string sbatch_body(const std::string& log, bool run) {
    std::string body = "echo \"$@\" >> '" + log + "'\n";
    if (run)
        body +=
            "for a; do case $a in --array=0-*) n=${a#--array=0-};; --chdir=*) d=${a#--chdir=};; esac; s=$a; done\n"
            "i=0; while [ $i -le $n ]; do (cd \"$d\" && SLURM_ARRAY_TASK_ID=$i sh \"$s\" > task-$i.out 2>&1) & "
            "i=$((i+1)); done; wait\n";
    return body + "echo 4242\n";
}

}  // namespace

// On Slurm: with --no-wait the first stage is submitted and the command
// says the dimensioning is incomplete (status 1) and how it goes on; once
// the cluster has run those tasks, the same command without --no-wait
// finishes on Slurm to the root the local workers find with the same seeds.
TEST(DimensionCommand, OnSlurmAStageLeftQueuedGoesOnToTheLocalRoot) {
    const std::string dir = fresh_dir("dimension_slurm");
    const std::string bin = dir + "/bin", log = dir + "/sbatch.log";
    std::filesystem::create_directories(bin);
    const std::vector<std::string> target{"--target", "blocking probability<=0.02", "--precision", "0.5", "--json"};
    const Outcome local = run_cellsim(dimension_args(dir + "/local.db", target), in_dir(dir));
    ASSERT_EQ(local.status, 0) << local.err;

    auto on_slurm = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = dimension_args(dir + "/slurm.db", target);
        a.insert(a.end(), {"--executor", "slurm", "--partition", "short", "--array-size", "4"});
        a.insert(a.end(), extra.begin(), extra.end());
        a.insert(a.begin(), {"PATH=" + bin + ":" + std::getenv("PATH"), CELLSIM_EXE});
        return run_program("/usr/bin/env", a, in_dir(dir));
    };
    write_program(bin + "/sbatch", sbatch_body(log, false));
    write_program(bin + "/squeue", "echo 4242\n");  // the job waits in the queue
    const Outcome queued = on_slurm({"--no-wait"});
    EXPECT_EQ(queued.status, 1) << queued.err;
    EXPECT_NE(queued.err.find("30 runs of this stage queued in Slurm"), std::string::npos) << queued.err;
    EXPECT_NE(queued.err.find("the same command goes on from there"), std::string::npos) << queued.err;
    EXPECT_EQ(queued.out, "");
    const std::string submitted = read_file(log);
    EXPECT_NE(submitted.find("--partition=short"), std::string::npos) << submitted;
    EXPECT_NE(submitted.find("--array=0-3 "), std::string::npos) << submitted;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(submitted, m, std::regex("--array=0-([0-9]+) .*--chdir=([^ ]+) "))) << submitted;

    // The cluster runs the queued tasks; the job leaves the queue.
    for (int i = 0; i <= std::stoi(m[1]); ++i) {
        const Outcome task = run_program(
            "/usr/bin/env", {"SLURM_ARRAY_TASK_ID=" + std::to_string(i), "sh", m[2].str() + "/batch.sh"}, in_dir(m[2]));
        ASSERT_EQ(task.status, 0) << task.err;
    }
    write_program(bin + "/squeue", "exit 0\n");
    write_program(bin + "/sbatch", sbatch_body(log, true));
    const Outcome done = on_slurm({});
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(json_field(done.out, "root"), json_field(local.out, "root")) << done.out << local.out;
    EXPECT_EQ(json_field(done.out, "high"), json_field(local.out, "high"));
    EXPECT_EQ(json_field(done.out, "runs"), json_field(local.out, "runs"));
    // The later stages went to the cluster too.
    const std::string all = read_file(log);
    EXPECT_GE(std::count(all.begin(), all.end(), '\n'), 2) << all;
}

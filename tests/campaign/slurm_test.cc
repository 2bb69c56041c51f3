// The Slurm executor on a real single-node cluster on localhost (started by
// scripts/slurm-test-cluster.sh, stopped again if this test started it):
// the same campaign gives identical tables locally and through job arrays,
// a resumed Slurm sweep submits only the missing runs, and a sweep run
// again after its parent was killed waits for the runs still queued.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"

#ifdef CELLSIM_EXE

using campaign_test::fresh_dir;
using campaign_test::run_program;

namespace {

const std::string script = std::string(CELLSIM_SOURCE_DIR) + "/scripts/slurm-test-cluster.sh";
const std::string scenario = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml";

campaign_test::Outcome run_cellsim(std::vector<std::string> args) {
    args.insert(args.begin(), CELLSIM_EXE);
    return run_program(args);
}

std::string first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    size_t line = a.rfind('\n', i == 0 ? 0 : i - 1);
    line = line == std::string::npos ? 0 : line + 1;
    return "\n  local: " + a.substr(line, a.find('\n', line) - line) +
           "\n  slurm: " + b.substr(line, b.find('\n', line) - line);
}

class SlurmCluster : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        state_ = std::string(::testing::TempDir()) + "/cellsim-slurm-test";
        started_here_ = run_program({script, "status", state_}).status != 0;
        campaign_test::Outcome o = run_program({script, "start", state_});
        if (o.status != 0) {
            why_ = "the single-node Slurm test cluster could not be started (" + script + " start): " + o.err;
            return;
        }
        conf_ = state_ + "/slurm.conf";
        setenv("SLURM_CONF", conf_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (started_here_ && !conf_.empty()) run_program({script, "stop", state_});
    }
    void SetUp() override {
        if (conf_.empty()) GTEST_SKIP() << why_;
    }
    static inline std::string state_, conf_, why_;
    static inline bool started_here_ = false;
};

}  // namespace

TEST_F(SlurmCluster, SameTablesAsLocalAndResumeSubmitsOnlyWhatIsMissing) {
    std::string dir = fresh_dir("slurm");
    std::vector<std::string> campaign{"sweep",    scenario, "--set",  "simulation.duration=200",
                                      "--warmup", "0",      "--vary", "load=56.25,93.75"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = campaign;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    std::string local = dir + "/local.db", slurm = dir + "/slurm.db";

    // Locally the same way: two replications, then a third.
    for (const char* reps : {"2", "3"}) {
        auto l = run_cellsim(with({"--reps", reps, "--out", local, "--jobs", "2"}));
        ASSERT_EQ(l.status, 0) << l.err;
    }

    // Two replications in a job array of two tasks, waiting for it.
    auto s1 = run_cellsim(with({"--reps", "2", "--out", slurm, "--executor", "slurm", "--array-size", "2"}));
    ASSERT_EQ(s1.status, 0) << s1.err;
    EXPECT_NE(s1.err.find("submitted 4 runs as Slurm job array"), std::string::npos) << s1.err;

    // A third replication: only the two new runs go to the cluster; collect
    // merges them once the array has left the queue.
    auto s2 = run_cellsim(with({"--reps", "3", "--out", slurm, "--executor", "slurm", "--no-wait"}));
    ASSERT_EQ(s2.status, 0) << s2.err;
    EXPECT_NE(s2.err.find("submitted 2 runs as Slurm job array"), std::string::npos) << s2.err;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        auto c = run_cellsim({"collect", slurm});
        ASSERT_EQ(c.status, 0) << c.err;
        if (c.err.find("; 0 still queued or running") != std::string::npos) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the array did not finish: " << c.err;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    auto s3 = run_cellsim(with({"--reps", "3", "--out", slurm, "--executor", "slurm"}));
    ASSERT_EQ(s3.status, 0) << s3.err;
    EXPECT_NE(s3.err.find("0 runs to do, 6 already in"), std::string::npos) << s3.err;
    EXPECT_EQ(s3.err.find("submitted"), std::string::npos) << s3.err;

    for (std::vector<std::string> format : {std::vector<std::string>{}, std::vector<std::string>{"--points"}}) {
        std::vector<std::string> a{"export"};
        std::vector<std::string> b{"export"};
        a.push_back(local);
        b.push_back(slurm);
        a.insert(a.end(), format.begin(), format.end());
        b.insert(b.end(), format.begin(), format.end());
        auto el = run_cellsim(a), es = run_cellsim(b);
        ASSERT_EQ(el.status, 0);
        ASSERT_EQ(es.status, 0);
        EXPECT_GT(el.out.size(), 1000u);
        EXPECT_TRUE(el.out == es.out) << (format.empty() ? "runs" : "points")
                                      << " tables differ at: " << first_difference(el.out, es.out);
    }
}

// The parent of a Slurm sweep is killed once the array is submitted, while
// its runs are still queued; the same sweep run again waits for them and
// exits 0 only with every run recorded, so `sweep && export` exports the
// whole campaign, numbered as a sweep that was never killed numbers it. The
// campaign path holds a %, which sbatch would expand in its output path.
TEST_F(SlurmCluster, ASweepRunAgainWaitsForTheRunsAKilledSweepLeftQueued) {
    std::string dir = fresh_dir("slurm") + "/100% %j";
    std::filesystem::create_directories(dir);
    // Six runs of about half a second, one after the other in one task.
    std::vector<std::string> campaign{
        CELLSIM_EXE,        "sweep",  scenario, "--set", "simulation.duration=80000", "--vary",
        "load=56.25,93.75", "--reps", "3"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = campaign;
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    std::string local = dir + "/local.db", slurm = dir + "/slurm.db";
    auto l = run_program(with({"--out", local, "--jobs", "2"}));
    ASSERT_EQ(l.status, 0) << l.err;

    std::vector<std::string> first = with({"--out", slurm, "--executor", "slurm", "--array-size", "1"});
    pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : first) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const std::string jobid = dir + "/slurm.runs/slurm/1/jobid";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(jobid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(parent, SIGKILL);
    int status = 0;
    waitpid(parent, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(jobid)) << "the array was not submitted";

    auto again = run_program(with({"--out", slurm, "--executor", "slurm", "--array-size", "1"}));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("runs are still queued or running in Slurm job"), std::string::npos) << again.err;
    EXPECT_EQ(again.err.find("submitted"), std::string::npos) << "ran again: " << again.err;

    for (std::vector<std::string> format : {std::vector<std::string>{}, std::vector<std::string>{"--points"}}) {
        std::vector<std::string> a{"export", local}, b{"export", slurm};
        a.insert(a.end(), format.begin(), format.end());
        b.insert(b.end(), format.begin(), format.end());
        auto el = run_cellsim(a), es = run_cellsim(b);
        ASSERT_EQ(el.status, 0);
        ASSERT_EQ(es.status, 0);
        EXPECT_TRUE(el.out == es.out) << (format.empty() ? "runs" : "points")
                                      << " tables differ at: " << first_difference(el.out, es.out);
    }
}

#endif

// Sweeps with the fake worker: numbering and seeds, failures, extending,
// resuming after SIGKILL, time limits, precision targets.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "campaign/campaign_db.h"
#include "campaign/campaign_table.h"
#include "campaign/seed.h"
#include "campaign/sweep.h"
#include "test_support.h"

using namespace cellsim::campaign;
using namespace cellsim::analysis;
using campaign_test::fake_options;
using campaign_test::fake_spec;
using campaign_test::fresh_dir;
using campaign_test::read_lines;

namespace {

const char* grid = "net.queue.Network Grid Size";

std::string vary_x(const std::string& values) { return std::string(grid) + "=" + values; }
std::string vary_handover(const std::string& values) { return "net.queue.Handover Time=" + values; }

class Sweep : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_dir("sweep");
        db_ = dir_ + "/campaign.db";
        log_ = dir_ + "/invocations.log";
        setenv("FAKE_WORKER_LOG", log_.c_str(), 1);
    }
    void TearDown() override { unsetenv("FAKE_WORKER_LOG"); }

    std::vector<StoredRun> runs() const { return CampaignView(db_).runs(); }
    size_t invocations() const { return read_lines(log_).size(); }

    std::string dir_, db_, log_;
};

std::string param(const StoredRun& r, const std::string& path) {
    for (const ParamValue& p : r.params)
        if (p.path == path) return p.value;
    return "?";
}

}  // namespace

TEST_F(Sweep, NumbersRunsPointByPointWithReplicationSeedsAndParameters) {
    SweepResult r = run_sweep(fake_spec({vary_x("1,2,3")}, 2, 99), db_, fake_options());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.completed, 6);
    std::vector<StoredRun> rs = runs();
    ASSERT_EQ(rs.size(), 6u);
    for (size_t i = 0; i < rs.size(); ++i) {
        EXPECT_EQ(rs[i].run_number, static_cast<int64_t>(i + 1));
        EXPECT_TRUE(rs[i].complete);
        EXPECT_EQ(rs[i].status, "completed");
        EXPECT_EQ(param(rs[i], grid), std::to_string(i / 2 + 1));
        EXPECT_EQ(rs[i].replication, static_cast<int64_t>(i % 2));
        // Common random numbers: the seed depends on the replication only.
        EXPECT_EQ(rs[i].seed, replication_seed(99, rs[i].replication));
        EXPECT_EQ(rs[i].base_seed, "99");
        EXPECT_NE(rs[i].command.find("--seed " + std::to_string(rs[i].seed)), std::string::npos) << rs[i].command;
    }
    // Derived metrics are computed beside the scalars of every run.
    CampaignTable t = load_campaign_table(db_);
    EXPECT_EQ(t.scalars.size(), 6u * 3);
    EXPECT_EQ(invocations(), 6u);
}

TEST_F(Sweep, FailedRunsAreRecordedWhileTheOthersComplete) {
    CampaignSpec spec = fake_spec({vary_handover("constant (1),fail,crash")}, 2);
    SweepResult r = run_sweep(spec, db_, fake_options(3));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.completed, 2);
    EXPECT_EQ(r.failed, 4);
    std::map<std::string, std::vector<StoredRun>> by_value;
    for (const StoredRun& s : runs()) by_value[param(s, "net.queue.Handover Time")].push_back(s);
    ASSERT_EQ(by_value["constant (1)"].size(), 2u);
    for (const StoredRun& s : by_value["constant (1)"]) EXPECT_TRUE(s.complete);
    ASSERT_EQ(by_value["fail"].size(), 2u);
    for (const StoredRun& s : by_value["fail"]) {
        EXPECT_FALSE(s.complete);
        EXPECT_EQ(s.status, "error");
        EXPECT_NE(s.stderr_text.find("the model said no"), std::string::npos) << s.stderr_text;
        EXPECT_NE(s.command.find("'net.queue.Handover Time=fail'"), std::string::npos) << s.command;
    }
    ASSERT_EQ(by_value["crash"].size(), 2u);
    for (const StoredRun& s : by_value["crash"]) {
        EXPECT_EQ(s.status, "crashed");
        EXPECT_NE(s.stderr_text.find("signal 6"), std::string::npos) << s.stderr_text;
    }

    // Again: the failures run again (and fail again) under their numbers,
    // each still recorded once; the completed runs do not run again.
    std::map<std::string, int64_t> numbers;
    for (const StoredRun& s : runs()) numbers[s.key()] = s.run_number;
    SweepResult again = run_sweep(spec, db_, fake_options(3));
    EXPECT_EQ(again.planned, 4);
    EXPECT_EQ(again.exit_status, 1);
    std::vector<StoredRun> after = runs();
    EXPECT_EQ(after.size(), 6u);
    for (const StoredRun& s : after) EXPECT_EQ(s.run_number, numbers[s.key()]);
}

// Many runs ending close together are merged in batches, their files read
// side by side: each run gets its own worker's results, and a worker that
// exited 0 without a result is a failure saying so.
TEST_F(Sweep, EachRunOfABatchGetsItsOwnWorkersResults) {
    CampaignSpec spec = fake_spec({vary_x("1,2,3,4,5,6,7,8"), vary_handover("constant (1),vanish")}, 3);
    SweepResult r = run_sweep(spec, db_, fake_options(6));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.completed, 24);
    EXPECT_EQ(r.failed, 24);
    CampaignTable t = load_campaign_table(db_);
    std::map<int64_t, double> drop_of_run;
    for (const StoredScalar& s : t.scalars)
        if (s.name == "newcall_drop") drop_of_run[s.run_id] = s.value;
    ASSERT_EQ(t.runs.size(), 48u);
    for (const StoredRun& s : t.runs) {
        if (param(s, "net.queue.Handover Time") == "vanish") {
            EXPECT_FALSE(s.complete);
            EXPECT_EQ(s.status, "error");
            EXPECT_NE(s.stderr_text.find("exit status 0 but no readable result"), std::string::npos) << s.stderr_text;
            EXPECT_FALSE(drop_of_run.count(s.run_id));
        } else {
            EXPECT_TRUE(s.complete);
            ASSERT_TRUE(drop_of_run.count(s.run_id)) << s.run_number;
            EXPECT_EQ(drop_of_run[s.run_id], std::stod(param(s, grid))) << s.run_number;
        }
    }
}

TEST_F(Sweep, StopOnErrorStartsNothingAfterAFailure) {
    SweepOptions o = fake_options(1);
    o.stop_on_error = true;
    SweepResult r = run_sweep(fake_spec({vary_handover("fail,constant (1)")}, 3), db_, o);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(Sweep, TimeLimitRecordsATimeout) {
    SweepOptions o = fake_options(2);
    o.run_timeout_s = 0.3;
    auto start = std::chrono::steady_clock::now();
    SweepResult r = run_sweep(fake_spec({vary_handover("hang,constant (1)")}, 1), db_, o);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.exit_status, 1);
    std::vector<StoredRun> rs = runs();
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].status, "timeout");
    EXPECT_TRUE(rs[1].complete);
}

TEST_F(Sweep, MoreReplicationsAndNewValuesRunOnlyWhatIsMissing) {
    run_sweep(fake_spec({vary_x("1,2")}, 3), db_, fake_options());
    std::map<std::string, int64_t> numbers;
    for (const StoredRun& s : runs()) numbers[s.key()] = s.run_number;
    ASSERT_EQ(invocations(), 6u);

    SweepResult r = run_sweep(fake_spec({vary_x("1,2,4")}, 5), db_, fake_options());
    EXPECT_EQ(r.already, 6);
    EXPECT_EQ(r.planned, 9);  // replications 3 and 4 of x=1 and 2, all five of x=4
    std::vector<std::string> log = read_lines(log_);
    ASSERT_EQ(log.size(), 15u);
    std::multiset<std::string> second(log.begin() + 6, log.end());
    for (int x : {1, 2})
        for (int k : {3, 4}) EXPECT_EQ(second.count(fmt::format("{}||{}", x, replication_seed(7, k))), 1u);
    std::vector<StoredRun> rs = runs();
    ASSERT_EQ(rs.size(), 15u);
    std::set<std::string> keys;
    for (const StoredRun& s : rs) {
        EXPECT_TRUE(keys.insert(s.key()).second);
        if (numbers.count(s.key())) {
            EXPECT_EQ(s.run_number, numbers[s.key()]);
        } else {
            EXPECT_GT(s.run_number, 6);
        }
    }
    // Nothing is left to do.
    EXPECT_EQ(run_sweep(fake_spec({vary_x("1,2,4")}, 5), db_, fake_options()).planned, 0);
}

TEST_F(Sweep, ResumesAfterSigkillLosingNothingAndRunningNothingTwice) {
    CampaignSpec spec = fake_spec({vary_x("1,2,3,4"), vary_handover("slow")}, 6);  // 24 runs of 0.15 s
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        run_sweep(spec, db_, fake_options(3));
        _exit(0);
    }
    // Kill it hard once a few runs are in.
    size_t before = 0;
    for (int i = 0; i < 400 && before < 7; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        try {
            before = runs().size();
        } catch (const std::exception&) {
            before = 0;  // not created yet
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<StoredRun> survived = runs();
    ASSERT_GE(survived.size(), 7u);
    ASSERT_LT(survived.size(), 24u) << "the sweep finished before it was killed";
    std::set<std::string> done_before;
    for (const StoredRun& s : survived) {
        EXPECT_TRUE(s.complete);
        done_before.insert(std::to_string(std::stoll(param(s, grid))) + "|slow|" + std::to_string(s.seed));
    }
    // The workers died with the sweep: none is still writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    size_t logged_before = invocations();

    SweepResult r = run_sweep(spec, db_, fake_options(3));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.already, static_cast<int64_t>(survived.size()));
    std::vector<std::string> log = read_lines(log_);
    for (size_t i = logged_before; i < log.size(); ++i)
        EXPECT_FALSE(done_before.count(log[i])) << "ran again: " << log[i];
    std::vector<StoredRun> rs = runs();
    ASSERT_EQ(rs.size(), 24u);
    std::set<std::string> keys;
    std::set<int64_t> numbers;
    for (const StoredRun& s : rs) {
        EXPECT_TRUE(s.complete);
        EXPECT_TRUE(keys.insert(s.key()).second) << "twice: " << s.key();
        EXPECT_TRUE(numbers.insert(s.run_number).second);
    }
}

// Interrupted with the second and fourth runs of its plan in and the first
// and third still running, then resumed: the runs carry the numbers a sweep
// that was never interrupted gives them, point by point, so exports of the
// campaign do not depend on where it was stopped.
TEST_F(Sweep, RunNumbersDoNotDependOnWhereTheSweepWasInterrupted) {
    CampaignSpec spec = fake_spec({vary_x("1,2"), vary_handover("lingers,constant (1)")}, 1);
    std::atomic<bool> stop{false};
    SweepOptions o = fake_options(4);
    o.interrupt = &stop;
    std::thread watcher([&] {
        for (int i = 0; i < 500 && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            try {
                if (runs().size() >= 2) stop = true;
            } catch (const std::exception&) {
                // not created yet
            }
        }
        stop = true;
    });
    SweepResult first = run_sweep(spec, db_, o);
    watcher.join();
    EXPECT_EQ(first.exit_status, 130);
    std::set<int64_t> in;
    for (const StoredRun& s : runs()) in.insert(s.run_number);
    ASSERT_EQ(in, (std::set<int64_t>{2, 4})) << "the lingering runs were not still running";

    EXPECT_EQ(run_sweep(spec, db_, fake_options(4)).exit_status, 0);
    std::vector<StoredRun> rs = runs();
    ASSERT_EQ(rs.size(), 4u);
    for (const StoredRun& s : rs) {
        const int64_t x = std::stoll(param(s, grid));
        const int64_t lingering = param(s, "net.queue.Handover Time") == "lingers";
        EXPECT_EQ(s.run_number, (x - 1) * 2 + (lingering ? 1 : 2)) << s.key();
    }
}

TEST_F(Sweep, PrecisionTargetAddsReplicationsUntilMetOrMaxReps) {
    // m = x + x/100 * z: no spread at x=0, a little at x=10, much at x=100.
    SweepOptions o = fake_options(4);
    o.until = {PrecisionTarget::parse("m:halfwidth<=0.05")};
    o.max_reps = 30;
    o.min_reps = 3;
    // x beyond the grid sizes: through the source's "Start Time".
    const std::string start = "net.source.Start Time";
    CampaignSpec spec = fake_spec({start + "=0,10,100"}, 1);
    SweepResult r = run_sweep(spec, db_, o);
    EXPECT_EQ(r.exit_status, 1) << "a target not met within --max-reps";
    ASSERT_EQ(r.targets.size(), 3u);
    EXPECT_TRUE(r.targets[0].met);
    EXPECT_EQ(r.targets[0].replications, 3);  // judged from the minimum on
    EXPECT_TRUE(r.targets[1].met);
    EXPECT_GT(r.targets[1].replications, 3);
    EXPECT_LT(r.targets[1].replications, 30);
    EXPECT_FALSE(r.targets[2].met);
    EXPECT_EQ(r.targets[2].replications, 30);

    CampaignTable t = load_campaign_table(db_);
    for (const PointMetric& pm : point_metrics(t, {"m"})) {
        const std::string x = t.param(pm.point, start);
        if (x == "10") {
            EXPECT_LE(pm.summary.halfwidth, 0.05);
            EXPECT_EQ(pm.summary.n, r.targets[1].replications);
            // The first round's three replications did not meet it.
            std::vector<double> first(pm.values.begin(), pm.values.begin() + 3);
            EXPECT_GT(summarize(first).halfwidth, 0.05);
        }
        if (x == "100") {
            EXPECT_EQ(pm.summary.n, 30);
        }
    }
    // The same target again finds everything done.
    EXPECT_EQ(run_sweep(spec, db_, o).planned, 0);

    // A second target that the spread at x=10 cannot meet keeps the point
    // open: every target must hold.
    o.until.push_back(PrecisionTarget::parse("m:relhalfwidth<=0.00001"));
    SweepResult both = run_sweep(fake_spec({vary_x("10")}, 1), dir_ + "/two.db", o);
    EXPECT_EQ(both.exit_status, 1);
    ASSERT_EQ(both.targets.size(), 1u);
    ASSERT_EQ(both.targets[0].summary.size(), 2u);
    EXPECT_FALSE(both.targets[0].met);
    EXPECT_EQ(both.targets[0].replications, 30);
}

// The campaign's worker directory cannot be written: each run is recorded
// as failed naming the directory and the reason, not as a bare exit status.
// As root, the sweep runs as nobody, whom the permissions do stop.
TEST_F(Sweep, AWorkerDirectoryThatCannotBeWrittenIsNamedInTheRecord) {
    namespace fs = std::filesystem;
    const bool root = geteuid() == 0;
    // As root, permissions stop nobody only, so the sweep runs as nobody,
    // in a directory nobody can reach whatever the build directory's
    // ancestors allow (a clone under a private directory, say).
    std::string base;
    if (root) {
        std::string pattern = "/tmp/cellsim-sweep-nobody-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        dir_ = base + "/sweep";
        db_ = dir_ + "/campaign.db";
        log_ = dir_ + "/invocations.log";
        setenv("FAKE_WORKER_LOG", log_.c_str(), 1);
    }
    const std::string runs_dir = dir_ + "/campaign.runs", work = runs_dir + "/local";
    fs::create_directories(work);
    if (root) {
        for (const std::string& d : {dir_, runs_dir, work}) ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0) << d;
    }
    for (const std::string& d : {runs_dir, work}) fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
    // Resolved here: the scenario it reads may lie where nobody cannot go.
    const auto spec = fake_spec({vary_x("1,2")}, 1);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        _exit(run_sweep(spec, db_, fake_options()).exit_status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    for (const std::string& d : {runs_dir, work}) fs::permissions(d, fs::perms::owner_all);
    struct RemoveBase {
        std::string path;
        ~RemoveBase() {
            std::error_code ec;
            if (!path.empty()) fs::remove_all(path, ec);
        }
    } remove_base{base};
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "could not become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<StoredRun> rs = runs();
    ASSERT_EQ(rs.size(), 2u);
    for (const StoredRun& r : rs) {
        EXPECT_EQ(r.status, "error");
        EXPECT_NE(r.stderr_text.find(fmt::format("run {} failed: could not start: cannot create run-{}.err in {}: "
                                                 "Permission denied",
                                                 r.run_number, r.run_number, work)),
                  std::string::npos)
            << r.stderr_text;
    }
    EXPECT_EQ(invocations(), 0u);
}

TEST_F(Sweep, RefusesToMixBaseSeedsInOneDatabase) {
    run_sweep(fake_spec({vary_x("1")}, 1, 7), db_, fake_options());
    EXPECT_THROW(run_sweep(fake_spec({vary_x("1")}, 2, 8), db_, fake_options()), CampaignError);
}

TEST(ResolveCampaign, ChecksParametersAgainstTheScenario) {
    EXPECT_THROW(fake_spec({"net.queue.No Such Attribute=1,2"}, 1), cellsim::ScenarioError);
    EXPECT_THROW(fake_spec({vary_x("1,x")}, 1), cellsim::ScenarioError);  // an integer attribute
    EXPECT_THROW(fake_spec({vary_x("1,1")}, 1), CampaignError);
    EXPECT_THROW(fake_spec({vary_x("1")}, 0), CampaignError);
}

// A sweep that finds runs of its campaign queued in Slurm jobs (left by a
// sweep that was killed, or by --no-wait), with sbatch and squeue stood in
// for by scripts on PATH and the array task run by the test itself: the
// sweep never counts the campaign complete while runs are still queued.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "campaign/campaign_db.h"
#include "campaign/slurm_executor.h"
#include "campaign/sweep.h"
#include "test_support.h"

using namespace cellsim::campaign;
using campaign_test::fake_options;
using campaign_test::fake_spec;
using campaign_test::fresh_dir;

namespace {

void write_script(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class SlurmQueue : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_dir("queue");
        db_ = dir_ + "/campaign.db";
        bin_ = dir_ + "/bin";
        std::filesystem::create_directories(bin_);
        write_script(bin_ + "/sbatch", "echo 4242\n");
        squeue_answers("");
        old_path_ = std::getenv("PATH");
        setenv("PATH", (bin_ + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }

    // The job is queued (squeue lists it), gone (lists nothing), queued
    // until a file exists, or squeue cannot reach the controller (fails).
    void squeue_answers(const std::string& how) {
        std::string body = how == "queued"             ? "echo 4242\n"
                           : how == "fails"            ? "echo 'Unable to contact slurm controller' >&2; exit 1\n"
                           : how.starts_with("until ") ? "[ -e '" + how.substr(6) + "' ] || echo 4242\n"
                                                       : "exit 0\n";
        write_script(bin_ + "/squeue", body);
    }

    SweepOptions slurm_options(bool wait) {
        SweepOptions o = fake_options(2);
        o.executor = ExecutorKind::Slurm;
        o.slurm.wait = wait;
        o.slurm.poll_s = 0.01;
        return o;
    }

    std::string dir_, db_, bin_, old_path_;
};

}  // namespace

TEST_F(SlurmQueue, ASweepIsCompleteOnlyOnceTheQueuedRunsAreIn) {
    const CampaignSpec spec = fake_spec({"net.queue.Network Grid Size=1,2"}, 2);
    squeue_answers("queued");
    SweepResult submitted = run_sweep(spec, db_, slurm_options(false));
    EXPECT_EQ(submitted.exit_status, 0);  // --no-wait: submitted
    EXPECT_TRUE(submitted.submitted_only);
    const std::string submission = dir_ + "/campaign.runs/slurm/1";
    ASSERT_TRUE(std::filesystem::exists(submission + "/manifest.tsv"));

    // Run again without waiting: nothing is submitted twice, and the four
    // runs are said to be queued still.
    SweepResult no_wait = run_sweep(spec, db_, slurm_options(false));
    EXPECT_EQ(no_wait.planned, 0);
    EXPECT_EQ(no_wait.still_queued, 4);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/campaign.runs/slurm/2"));

    // Waiting while squeue cannot reach the controller: the sweep gives up
    // waiting with the runs still queued, and says so with status 1.
    squeue_answers("fails");
    SweepResult unanswered = run_sweep(spec, db_, slurm_options(true));
    EXPECT_EQ(unanswered.exit_status, 1);
    EXPECT_EQ(unanswered.still_queued, 4);
    EXPECT_EQ(unanswered.completed + unanswered.failed, 0);
    EXPECT_TRUE(CampaignView(db_).runs().empty());

    // While the sweep waits, array tasks 0 and 1 run their runs (one each)
    // and the job leaves the queue with the other two lost: the sweep
    // merges the two, runs the lost ones itself and exits 0 with the whole
    // campaign in, numbered as a sweep that was never stopped numbers it.
    squeue_answers("until " + dir_ + "/gone");
    std::thread cluster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (int task : {0, 1}) EXPECT_EQ(run_slurm_task(submission, task), 0);
        std::ofstream(dir_ + "/gone");
    });
    SweepResult waited = run_sweep(spec, db_, fake_options(2));
    cluster.join();
    EXPECT_EQ(waited.exit_status, 0);
    EXPECT_EQ(waited.still_queued, 0);
    EXPECT_EQ(waited.adopted, 2);
    EXPECT_EQ(waited.completed, 4);  // two merged, the lost two run here
    std::vector<StoredRun> runs = CampaignView(db_).runs();
    ASSERT_EQ(runs.size(), 4u);
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_TRUE(runs[i].complete);
        EXPECT_EQ(runs[i].run_number, static_cast<int64_t>(i + 1));
        EXPECT_EQ(runs[i].replication, static_cast<int64_t>(i % 2));
    }
    EXPECT_FALSE(std::filesystem::exists(submission));
}

// squeue stops answering while the sweep waits for its own array: the runs
// are still queued, not lost and not complete.
TEST_F(SlurmQueue, ItsOwnArrayUnansweredLeavesTheCampaignIncomplete) {
    squeue_answers("fails");
    SweepResult r = run_sweep(fake_spec({"net.queue.Network Grid Size=1,2"}, 1), db_, slurm_options(true));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.still_queued, 2);
    EXPECT_EQ(r.failed, 0);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/campaign.runs/slurm/1/manifest.tsv"));
}

// Array tasks finish their runs while the job is still queued. A sweep
// waiting for its own array, or for one an earlier sweep left queued,
// merges them as they finish (their files leave the disk before the job
// leaves the queue), and `collect` run while the array runs and again after
// it has left merges each run once: none is counted lost or recorded twice.
TEST_F(SlurmQueue, RunsFinishedWhileTheArrayRunsAreMergedOnceAndNeverLost) {
    // Task 0 holds the two completed runs, task 1 the two failed ones.
    const CampaignSpec spec = fake_spec({"net.queue.Handover Time=ok,fail"}, 2);
    const std::string submission = dir_ + "/campaign.runs/slurm/1", gone = dir_ + "/gone";
    auto run_files_of = [&](int64_t first, int64_t last) {
        int n = 0;
        for (int64_t k = first; k <= last; ++k)
            n += std::filesystem::exists(submission + "/run-" + std::to_string(k) + ".db");
        return n;
    };
    auto stored = [&] {
        std::vector<StoredRun> runs = CampaignView(db_).runs();
        std::multiset<std::pair<int64_t, bool>> out;
        for (const StoredRun& r : runs) out.insert({r.run_number, r.complete});
        return out;
    };
    const std::multiset<std::pair<int64_t, bool>> whole{{1, true}, {2, true}, {3, false}, {4, false}};

    for (const std::string how : {"sweep", "resumed", "collect"}) {
        SCOPED_TRACE(how);
        std::filesystem::remove_all(dir_ + "/campaign.runs");
        std::filesystem::remove(db_);
        std::filesystem::remove(gone);
        squeue_answers("until " + gone);
        SweepOptions o = slurm_options(how != "collect");
        o.slurm.array_size = 2;
        if (how == "resumed") {
            SweepOptions submit = o;
            submit.slurm.wait = false;
            ASSERT_EQ(run_sweep(spec, db_, submit).exit_status, 0);
        }
        if (how != "collect") {
            int left_while_queued = -1;
            std::thread cluster([&] {
                for (int i = 0; i < 500 && !std::filesystem::exists(submission + "/jobid"); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_EQ(run_slurm_task(submission, 0), 0);
                for (int i = 0; i < 500 && run_files_of(1, 2) > 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                left_while_queued = run_files_of(1, 2);
                EXPECT_EQ(run_slurm_task(submission, 1), 0);
                std::ofstream{gone};
            });
            SweepResult r = run_sweep(spec, db_, o);
            cluster.join();
            EXPECT_EQ(left_while_queued, 0) << "the finished runs' files stayed until the job left the queue";
            EXPECT_EQ(r.exit_status, 1);  // two runs failed
            EXPECT_EQ(r.completed, 2);
            EXPECT_EQ(r.failed, 2);
            EXPECT_EQ(r.still_queued, 0);
            EXPECT_EQ(r.adopted, how == "resumed" ? 4 : 0);
        } else {
            ASSERT_EQ(run_sweep(spec, db_, o).exit_status, 0);  // --no-wait: submitted
            EXPECT_EQ(run_slurm_task(submission, 0), 0);
            CollectResult during = collect_campaign(db_);
            EXPECT_EQ(during.merged, 2);
            EXPECT_EQ(during.pending.size(), 2u);
            EXPECT_EQ(run_files_of(1, 2), 0);
            EXPECT_EQ(run_slurm_task(submission, 1), 0);
            std::ofstream{gone};
            CollectResult after = collect_campaign(db_);
            EXPECT_EQ(after.merged, 0);
            EXPECT_EQ(after.failed, 2);
            EXPECT_EQ(after.lost, 0) << "runs merged by the first collect counted as never run";
            EXPECT_TRUE(after.pending.empty());
        }
        EXPECT_EQ(stored(), whole);
        EXPECT_FALSE(std::filesystem::exists(submission));
    }
}

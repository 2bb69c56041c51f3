// Running a campaign's missing runs as one Slurm job array.
//
// `sweep --executor slurm` writes a submission directory under the campaign
// directory (campaign.runs/slurm/<n>/) holding a manifest of the runs (their
// argv vectors, never shell text) and a two-line batch script that calls
// `cellsim sweep --slurm-task DIR`, then submits it with sbatch (argv, no
// shell). Each array task runs its slice of the runs one process at a time,
// writing run-N.db and, once the run has ended, run-N.status; nothing
// writes the campaign database concurrently over a shared file system.
// `collect` merges every run with a status file and drops submissions whose
// job has left the queue, so a later sweep resubmits only what is missing;
// runs still queued are not submitted again: the sweep waits for their jobs
// (`queued`), and never counts the campaign complete while they are queued.
#ifndef CELLSIM_CAMPAIGN_SLURM_EXECUTOR_H
#define CELLSIM_CAMPAIGN_SLURM_EXECUTOR_H

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "campaign/campaign_spec.h"
#include "campaign/run_merger.h"

namespace cellsim::campaign {

struct SlurmOptions {
    std::string partition;  // "" : the cluster's default
    int array_size = 0;     // array tasks; 0: one per run, at most 1000
    bool wait = true;       // false: return once submitted (--no-wait)
    double poll_s = 1.0;    // squeue polling interval while waiting
};

struct SlurmManifest {
    std::string scenario_path;
    uint64_t base_seed = 1;
    std::string overrides;  // CampaignSpec::overrides_text()
    std::vector<DerivedMetric> metrics;
    std::string scenario_identity;  // CampaignSpec::scenario_identity
    std::string campaign_name, campaign_notes;
    double timeout_s = 0;
    int tasks = 1;
    struct Entry {
        RunSpec run;
        std::vector<std::string> argv;  // the worker command
        std::string command;            // reproduce command
    };
    std::vector<Entry> runs;

    void write(const std::string& path) const;
    // Throws std::runtime_error. With `task` >= 0: the runs of that array
    // task alone (its slice), read from its own lines of the file.
    static SlurmManifest read(const std::string& path, int task = -1);
    // Runs [first, last) of array task `task`.
    std::pair<size_t, size_t> slice(int task) const;
    CampaignIdentity identity() const;
};

struct Submission {
    std::string dir;
    std::string job_id;
};

// Writes the submission directory and submits the array (setting the
// manifest's tasks). Throws std::runtime_error with sbatch's message when
// submission fails.
Submission submit_array(const std::string& campaign_dir, SlurmManifest& manifest, const SlurmOptions& opt,
                        const std::string& program);

// Whether the job (any task of the array) is still known to squeue: false
// when squeue is not installed (no Slurm here), nullopt when squeue failed
// (controller unreachable).
std::optional<bool> slurm_job_active(const std::string& job_id);

// Polls until the job has left the queue or `interrupt` is set; `tick` gets
// the number of runs that have a status file so far. Returns false when
// interrupted.
bool wait_for_array(const Submission& s, double poll_s, const std::atomic<bool>* interrupt,
                    const std::function<void(int64_t finished)>& tick);

struct CollectResult {
    int64_t merged = 0;  // completed runs merged
    int64_t failed = 0;  // failed runs recorded
    struct Recorded {
        std::string key;
        int64_t run_number = 0;
        bool complete = false;
    };
    std::vector<Recorded> recorded;  // every run merged or recorded as failed, in order
    std::set<std::string> pending;   // run keys still queued or running
    std::vector<Submission> queued;  // the submissions that hold them
    // Runs whose job has left the queue without running them (cancelled,
    // or its node lost): no job will run them; a sweep plans them again.
    int64_t lost = 0;
    std::vector<std::string> lost_jobs;
};

// Merges what the array tasks wrote under `campaign_dir` into the merger's
// database.
CollectResult collect_slurm(const std::string& campaign_dir, RunMerger& merger);

// Merges a submission's runs as its array tasks finish them, while the
// sweep waits for the array: each step merges every run whose status file
// has appeared since the last (a transaction for each thousand), lists them
// in the submission's `merged` file and removes their files. The disk so
// holds only the runs not merged yet, and little is left to merge once the
// array has left the queue; collect_slurm merges the rest.
class ArrayMerge {
public:
    // `m` (the submission's manifest) outlives the merge.
    ArrayMerge(Submission s, const SlurmManifest& m);
    void step(RunMerger& merger, CollectResult& into);
    int64_t done() const { return done_; }  // runs merged or recorded as failed by the steps

private:
    Submission s_;
    std::unordered_map<int64_t, const SlurmManifest::Entry*> by_number_;
    int64_t done_ = 0;
};

// `cellsim collect DB`: the same for a database alone, the campaign's
// settings read from the submissions' manifests. Takes the campaign lock.
// What is not a campaign database (no file, another kind of file, a single
// run's results) is refused with CampaignError before anything is made.
CollectResult collect_campaign(const std::string& db_path);

// The body of one array task (SLURM_ARRAY_TASK_ID, or `task` when >= 0).
int run_slurm_task(const std::string& submission_dir, int task = -1);

}  // namespace cellsim::campaign

#endif

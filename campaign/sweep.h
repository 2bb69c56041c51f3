// A campaign sweep: plans the runs the campaign database lacks, runs them
// (local worker processes or a Slurm job array), merges the finished runs
// into the database as they end (locally on a thread of its own, in
// batches, so no worker waits for a merge), and with a precision target adds
// replications per point in rounds until the target or --max-reps is met.
//
// Rounds make the adaptive path deterministic: the replications a point
// gets depend only on the results of the runs before, never on which worker
// finished first, so a resumed sweep, a local one and a Slurm one take the
// same path.
#ifndef CELLSIM_CAMPAIGN_SWEEP_H
#define CELLSIM_CAMPAIGN_SWEEP_H

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "campaign/campaign_spec.h"
#include "campaign/precision_target.h"
#include "campaign/slurm_executor.h"
#include "analysis/summary_statistics.h"

namespace cellsim::campaign {

enum class ExecutorKind { Local, Slurm };

struct SweepOptions {
    int jobs = 0;              // local workers; 0: the cores available
    double run_timeout_s = 0;  // 0: no limit
    bool stop_on_error = false;
    std::vector<PrecisionTarget> until;   // every one must hold
    int64_t max_reps = 0;                 // with `until`; 0: max(100, starting replications)
    int64_t min_reps = default_min_reps;  // with `until`: replications before a point is judged
    double level = 0.95;                  // of the targets' intervals
    ExecutorKind executor = ExecutorKind::Local;
    SlurmOptions slurm;
    std::string worker_program;  // "" : this cellsim binary
    bool progress = true;        // progress line and summary on stderr
    const std::atomic<bool>* interrupt = nullptr;
};

struct PointOutcome {
    ParamPoint point;
    int64_t replications = 0;                // wanted at the end
    std::vector<analysis::Summary> summary;  // of each target's metric, parallel to SweepOptions::until
    bool met = false;                        // every target
};

struct SweepResult {
    int64_t planned = 0;  // runs the sweep started
    int64_t completed = 0;
    int64_t failed = 0;
    int64_t already = 0;       // wanted runs the database had complete
    int64_t adopted = 0;       // runs of earlier Slurm jobs the sweep waited for
    int64_t still_queued = 0;  // runs left queued in Slurm jobs (not waited for, or squeue stopped answering)
    bool interrupted = false;
    bool submitted_only = false;        // Slurm without waiting
    std::vector<PointOutcome> targets;  // with a precision target
    // 0 all complete (and every target met), 1 a run failed, runs are left
    // queued, or a precision target was not met within max_reps; 130
    // interrupted.
    int exit_status = 0;
    // With --strict: the complete runs the database held that reported
    // messages or warnings, on which a strict run fails. The sweep then runs
    // nothing, and its status is 1.
    std::vector<int64_t> stored_with_warnings;
};

SweepResult run_sweep(const CampaignSpec& spec, const std::string& db_path, const SweepOptions& opt);

}  // namespace cellsim::campaign

#endif

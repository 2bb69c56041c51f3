// Merging finished runs into a campaign database.
//
// A completed run is written in one transaction (ResultsDb::write_run, or
// with the other runs of a batch), with its campaign identity (runParam,
// runAttr "replication", ...) and derived metrics, and its older failed
// records of the same identity are deleted in it. A sweep killed at any
// moment therefore loses no run the database holds, and a run is counted
// as complete only once its whole record is in.
#ifndef CELLSIM_CAMPAIGN_RUN_MERGER_H
#define CELLSIM_CAMPAIGN_RUN_MERGER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "campaign/campaign_db.h"
#include "campaign/campaign_spec.h"
#include "analysis/derived_metrics.h"
#include "campaign/process_pool.h"
#include "campaign/warning_summary.h"
#include "cellsim/results_db.h"

namespace cellsim::campaign {

// What a campaign database says about one run identity.
struct KnownRun {
    int64_t run_number = 0;
    bool complete = false;
    std::vector<int64_t> run_ids;  // every record of this identity
};

// The campaign settings that go into each record.
struct CampaignIdentity {
    std::string scenario_path;
    uint64_t base_seed = 1;
    std::string overrides;  // CampaignSpec::overrides_text()
    std::vector<DerivedMetric> metrics;
    std::string scenario_identity;  // CampaignSpec::scenario_identity; "" : not checked
    std::string name;               // [campaign] name (default: the scenario file's stem)
    std::string notes;              // [campaign] notes
};

// The runAttr names a campaign run carries its identity under.
inline constexpr const char* attr_campaign_scenario = "campaign scenario";
inline constexpr const char* attr_campaign_scenario_hash = "campaign scenario hash";

// What differs between two scenario identities, in words
// ("simulation.duration is 10800.0 there, 600.0 now; ..."), at most
// `max_items` differences.
std::string identity_difference(const std::string& stored, const std::string& now, size_t max_items = 8);

class RunMerger {
public:
    // Opens (creating) the database. When it holds campaign runs made with
    // another base seed or other fixed overrides, throws CampaignError:
    // mixing them would mix different experiments.
    RunMerger(const std::string& db_path, CampaignIdentity id);

    bool is_complete(const std::string& key) const;

    // Numbers the runs of a plan: a run keeps the number its identity
    // already has (a failed run, one queued in a Slurm job); the others, in
    // plan order, take the lowest numbers no run holds, then numbers after
    // the highest. A sweep numbers its whole plan in (point, replication)
    // order before it starts any run, so the numbers an interrupted sweep
    // gave but never recorded are exactly the gaps, and the resumed sweep's
    // plan, in the same order, fills them again: a campaign's run numbers do
    // not depend on where it was interrupted.
    void number_runs(std::vector<RunSpec>& plan);

    // A run that a queued Slurm submission holds under `number`: the number
    // is not given to another run.
    void reserve(const std::string& key, int64_t number);

    // The worker exited with status 0 and wrote `result_file`. A file that
    // cannot be read or does not hold a completed run is recorded as a
    // failure, with the tail of the worker's standard error, `stderr_file`
    // (read only then: a completed run's record keeps none). Returns true
    // when the run was recorded as complete.
    bool merge_result(const RunSpec& run, const std::string& result_file, const std::string& command,
                      const std::string& stderr_file);

    // The worker failed: `status` is "error", "crashed", "signal" or
    // "timeout". A result file it left, if readable, gives the run's own
    // status and partial results.
    void record_failure(const RunSpec& run, std::string status, const std::string& why, const std::string& result_file,
                        const std::string& command, const std::string& stderr_text);

    // A worker has ended: merge_result when it exited with status 0, else
    // record_failure with the outcome. Returns true when the run was
    // recorded as complete.
    bool record_outcome(const RunSpec& run, const JobOutcome& outcome, const std::string& result_file,
                        const std::string& command, const std::string& stderr_file);

    // Runs recorded while the batch is open go into the database in one
    // transaction, at its commit (none of them without it). A batch copies
    // at most ResultsDb::max_attached_runs runs from their files; those
    // recorded beyond are read from them and written again.
    // `keys`: the runs it will record; when none has a record yet (nothing
    // to replace), their rows' references are checked once per parent.
    ResultsDb::Batch batch(const std::vector<std::string>& keys);

    // Whether each commit waits until the file is on disk (the default;
    // ResultsDb::sync_each_commit).
    void sync_each_commit(bool sync) { db_.sync_each_commit(sync); }

    // Finishes the database: every run merged moved into the file itself
    // (ResultsDb::close). Throws std::runtime_error when a reader keeps
    // some of them in its -wal file.
    void close(const std::atomic<bool>* interrupt = nullptr) { db_.close(30000, interrupt); }

    // The window's scalars (analysis::window_module) of every complete run
    // the database holds, as load_window_table reads them, when it held no
    // complete run when opened: those of the runs merged since, kept as
    // they were merged; nullopt when it did (read them from the file).
    std::optional<std::vector<StoredScalar>> merged_windows() const;

    // Problems met computing derived metrics (each different one once).
    std::vector<std::string> take_metric_problems();

    // The runs merged so far whose record counts messages or warnings.
    const std::vector<RunMessages>& warnings() const { return warnings_; }

    // The complete campaign runs the database held when opened whose
    // records count messages or warnings (which a --strict run fails on),
    // by run number.
    std::vector<const StoredRun*> stored_with_warnings() const;
    // What such a run reported, breakpoints left out.
    RunMessages stored_messages(const StoredRun& run) const;

private:
    int64_t write(const RunSpec& run, RunRecord rec, const RunResults& results,
                  const std::vector<DerivedScalar>& derived);
    // The record with its campaign identity, stored by `store` (given the
    // record and the runs it replaces; returns the new runId).
    int64_t write(const RunSpec& run, RunRecord rec, const std::vector<MessageRecord>& messages,
                  const std::function<int64_t(const RunRecord&, const std::vector<int64_t>&)>& store);
    // The campaign's derived metrics over a run's scalars (problems kept).
    std::vector<DerivedScalar> derive(const std::vector<ScalarRecord>& scalars);

    ResultsDb db_;
    CampaignIdentity id_;
    analysis::DerivedMetrics metrics_;
    std::string identity_hash_;
    std::map<std::string, KnownRun> known_;
    std::set<int64_t> used_numbers_;  // every number a stored or queued run holds
    std::vector<std::string> problems_;
    std::map<std::string, bool> problems_seen_;
    std::vector<RunMessages> warnings_;
    std::vector<StoredRun> stored_warned_;
    bool held_complete_ = false;                // a complete run was in the file when opened
    std::vector<StoredScalar> merged_windows_;  // of the complete runs merged since
    void keep_window(int64_t run_id, const std::vector<ScalarRecord>& scalars);
};

// Keeps the tail of a worker's standard error for its record.
std::string read_stderr_tail(const std::string& path, size_t max_bytes = 64 * 1024);

}  // namespace cellsim::campaign

#endif

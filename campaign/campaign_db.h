// Reading a campaign database: its runs with their parameter points and
// replications, and their scalars. Runs are merged in through ResultsDb.
//
// A campaign run carries, besides the results schema's own columns:
//   runParam  one row per campaign parameter (the --set path and value text)
//   runAttr   "replication" (0-based), "base seed", "overrides" (the
//             campaign's fixed --set assignments, one per line)
// A run is identified by its parameter point and replication; a completed
// run of an identity makes any failed record of it obsolete.
#ifndef CELLSIM_CAMPAIGN_CAMPAIGN_DB_H
#define CELLSIM_CAMPAIGN_CAMPAIGN_DB_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "campaign/grid.h"
#include "campaign/shared_text.h"
#include "campaign/warning_summary.h"
#include "cellsim/results_db.h"

namespace cellsim::campaign {

inline constexpr const char* attr_replication = "replication";
inline constexpr const char* attr_base_seed = "base seed";
inline constexpr const char* attr_overrides = "overrides";
inline constexpr const char* attr_campaign = "campaign";  // its name
inline constexpr const char* attr_campaign_notes = "campaign notes";

// The texts that every replication of a campaign holds alike (the
// attributes' names, the scenario text and path, the overrides) are
// SharedText: one copy for every run read through one TextPool.
struct StoredRun {
    int64_t run_id = 0;
    int64_t run_number = 0;
    uint64_t seed = 0;
    std::string status;
    bool complete = false;
    int64_t replication = -1;  // -1: not a campaign run
    std::string base_seed;     // runAttr text, "" when absent
    SharedText overrides;
    std::string stderr_text;
    std::string command;
    SharedText scenario;                                   // the scenario file's path
    int64_t warnings = 0;                                  // messages and warnings the run reported
    bool whole_run_names = true;                           // false: an earlier release's (RunRecord)
    std::vector<std::pair<SharedText, SharedText>> attrs;  // every runAttr, as stored
    ParamPoint params;                                     // in the order stored
    // The value of a runAttr, "" when absent.
    std::string attr(const std::string& name) const;
    // "<campaign>/<point>/<replication>" ("tarq-load/load=75/3"); "" for a
    // run that is not a campaign run.
    std::string label() const;
    std::string key() const { return run_key(params, replication); }
};

// A run row read as a campaign run (replication -1 when it is not one);
// with `pool`, its shared texts are those of the other runs read through it.
StoredRun stored_run(const RunRow& row);
StoredRun stored_run(RunRow&& row);
StoredRun stored_run(RunRow&& row, TextPool& pool);

struct StoredScalar {
    int64_t run_id;
    SharedText module;
    SharedText name;
    double value;
    bool derived;
    bool kernel = false;  // one of the kernel's own scalars (streams, subqueues)
};

class CampaignView {
public:
    // Opens an existing database for reading only; a missing file, or one
    // that is not a cellsim database, throws std::runtime_error.
    explicit CampaignView(const std::string& path);

    // Every run, ordered by run number.
    const std::vector<StoredRun>& runs() const { return runs_; }

    // The scalars of every completed run, ordered by run, then as written.
    std::vector<StoredScalar> scalars() const;

    // The messages of every run that reported some (breakpoints left out),
    // by run number.
    std::vector<RunMessages> messages() const;
    // The vectors of derived metrics a run kept (batch means of one run).
    std::vector<VectorRecord> metric_vectors(int64_t run_id) const;
    // Every vector of a run, with its data (series, batch means, recorded statistics).
    std::vector<VectorRecord> vectors(int64_t run_id) const;

    // The runs, handed over (the view keeps none): for a reader that is
    // done with the view's scalars and messages.
    std::vector<StoredRun> take_runs() { return std::move(runs_); }

private:
    std::unique_ptr<ResultsDb> db_;
    std::vector<StoredRun> runs_;
    mutable TextPool pool_;  // the texts of the runs and scalars read
};

}  // namespace cellsim::campaign

#endif

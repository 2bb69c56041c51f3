// The command line of one campaign run: the cellsim binary's `run`
// subcommand with the run's overrides, parameter values and seed. Kept as
// an argv vector; only the reproduce command shown to users is a shell text,
// and it is quoted word by word.
#ifndef CELLSIM_CAMPAIGN_WORKER_COMMAND_H
#define CELLSIM_CAMPAIGN_WORKER_COMMAND_H

#include <string>
#include <vector>

#include "campaign/campaign_spec.h"

namespace cellsim::campaign {

// The running cellsim binary (/proc/self/exe resolved).
std::string self_executable();

// program run SCENARIO --set O... --set P=V... --seed S
std::vector<std::string> run_argv(const std::string& program, const CampaignSpec& spec, const RunSpec& run);

// A run command that writes its results to `out_file` and nothing else:
// argv + --out FILE --quiet --console none
std::vector<std::string> with_output(std::vector<std::string> argv, const std::string& out_file);

// Set to 1 in a local worker's environment: its results file is the sweep's
// scratch copy, merged into the campaign database only after the worker
// exited with status 0 and removed once merged, so the run writes it
// without syncing it to disk (ResultsDb::skip_syncs). A sweep or system
// that dies before the merge commits runs the run again on resuming; what
// the campaign database holds is synced by the merge.
inline constexpr const char* scratch_results_variable = "CELLSIM_SCRATCH_RESULTS";

// run_argv() with_output() `out_file`.
std::vector<std::string> worker_argv(const std::string& program, const CampaignSpec& spec, const RunSpec& run,
                                     const std::string& out_file);

// The same run as a user would type it to look into it (results to the
// default place, console shown), quoted for a POSIX shell.
std::string reproduce_command(const std::string& program, const CampaignSpec& spec, const RunSpec& run);

// Where the per-run files of a campaign database live: "campaign.db" ->
// "campaign.runs/", beside the file itself: a symbolic link to the
// database is followed (link.db -> c.db gives c.runs/), so that the lock
// taken on this directory is one per campaign, whatever path names it.
std::string campaign_dir(const std::string& db_path);

// `path` with symbolic links in its last component followed, to the file
// they lead to (which need not exist yet); `path` itself when it is none.
std::string followed_links(const std::string& path);

}  // namespace cellsim::campaign

#endif

// cellsim collect CAMPAIGN.db: merges the runs that Slurm array tasks have
// finished into the campaign database (what `sweep --no-wait` submitted).
#include <fmt/core.h>

#include "campaign/campaign_spec.h"
#include "campaign/slurm_executor.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {

struct {
    std::string db;
} opt;

void setup(CLI::App& app) {
    app.add_option("CAMPAIGN", opt.db, "campaign database")->required();
    app.footer(exit_status_help);
}

int run() {
    campaign::CollectResult r;
    try {
        r = campaign::collect_campaign(opt.db);
    } catch (const campaign::CampaignError& e) {
        // A campaign that cannot be collected is reported as a usage error, with the message kept;
        // other exceptions pass through.
        throw UsageError(e.what());
    }
    fmt::print(stderr, "collect: {} completed and {} failed runs merged into {}; {} still queued or running\n",
               r.merged, r.failed, opt.db, r.pending.size());
    if (r.lost > 0) {
        std::string jobs;
        // The separator goes before each job but the first, so two jobs read "12, 15".
        for (const std::string& j : r.lost_jobs) jobs += (jobs.empty() ? "" : ", ") + j;
        fmt::print(stderr,
                   "collect: {} runs will not be run: Slurm job {} left the queue without them (cancelled, or a node "
                   "lost); run the sweep again to run them\n",
                   r.lost, jobs);
    }
    // The condition is the whole "or". Runs still pending do not count as failure: 3 merged, 0
    // failed, 0 lost and 5 pending gives exit_ok, while a single lost run gives exit_failed even
    // if the others merged.
    return r.failed > 0 || r.lost > 0 ? exit_failed : exit_ok;
}

const Registrar reg{{"collect", "Merge what Slurm array tasks of a campaign wrote into its database", setup, run}};

}  // namespace
}  // namespace cellsim::cli

// What `results` and `export` read: a campaign (or single-run) database
// as tables, with the derived metrics of the scenario as it reads now and
// those of --metric-expr computed over every stored run, and the --where
// and --metric filters checked against what the database holds.
#ifndef CELLSIM_CLI_CAMPAIGN_INPUT_H
#define CELLSIM_CLI_CAMPAIGN_INPUT_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "campaign/campaign_table.h"

namespace cellsim::cli {

struct CampaignInput {
    campaign::CampaignTable table;
    std::vector<campaign::ParamFilter> where;
};

struct CampaignQuery {
    std::string db;
    std::vector<std::string> where;         // --where PATH=VALUE
    std::vector<std::string> metrics;       // --metric NAME | MODULE:NAME
    std::vector<std::string> metric_exprs;  // --metric-expr NAME=EXPR
};

// Throws UsageError for a missing or unreadable database, a malformed
// --where or --metric-expr, and a --where or --metric naming something the
// campaign does not have (it would silently select nothing). Problems met
// computing metrics (a scalar some run lacks) are printed once each on
// standard error.
CampaignInput load_campaign_input(const CampaignQuery& q);

// The --metric and --metric-expr options, declared once for both commands.
void add_metric_options(CLI::App& app, CampaignQuery& q);

// --level: the confidence level of the intervals, in (0, 1).
void add_level_option(CLI::App& app, double& level);

}  // namespace cellsim::cli

#endif

// What `results` and `export` read: a campaign (or single-run) database
// as tables, and the --where filters checked against its parameters.
#ifndef CELLSIM_CLI_CAMPAIGN_INPUT_H
#define CELLSIM_CLI_CAMPAIGN_INPUT_H

#include <string>
#include <vector>

#include "campaign/campaign_table.h"

namespace cellsim::cli {

struct CampaignInput {
    campaign::CampaignTable table;
    std::vector<campaign::ParamFilter> where;
};

// Throws UsageError for a missing or unreadable database, a malformed
// --where and a --where naming a parameter the campaign does not have (it
// would silently select nothing).
CampaignInput load_campaign_input(const std::string& db, const std::vector<std::string>& where);

}  // namespace cellsim::cli

#endif

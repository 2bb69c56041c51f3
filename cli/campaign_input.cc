#include "campaign_input.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/core.h>

#include "subcommand.h"

namespace cellsim::cli {

CampaignInput load_campaign_input(const std::string& db, const std::vector<std::string>& where) {
    CampaignInput in;
    try {  // CampaignError is a runtime_error too
        for (const std::string& w : where) in.where.push_back(campaign::ParamFilter::parse(w));
        in.table = campaign::load_campaign_table(db);
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
    const std::vector<std::string>& names = in.table.param_names;
    for (const campaign::ParamFilter& f : in.where) {
        if (std::find(names.begin(), names.end(), f.path) != names.end()) continue;
        std::string known;
        for (const std::string& p : names) known += (known.empty() ? "'" : ", '") + p + "'";
        throw UsageError(fmt::format("--where: the campaign has no parameter '{}' (parameters: {})", f.path,
                                     known.empty() ? "none" : known));
    }
    return in;
}

}  // namespace cellsim::cli

// Campaign sections: the input is a scenario file with its [campaign],
// [campaign.vary] and [metrics] sections, then optionally "\n---\n" and
// one command-line item per line ("set PATH=VALUE", "vary PATH=v1,v2",
// "reps N"). The campaign either resolves into its grid of runs or is
// refused with a ScenarioError or CampaignError.
#include <cstdint>
#include <cstdlib>

#include "campaign/campaign_spec.h"
#include "campaign/grid.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const cellsim_fuzz::Split in = cellsim_fuzz::split_input(data, size);
    cellsim::campaign::CampaignArgs args;
    args.scenario = cellsim_fuzz::write_input("campaign.toml", in.text);
    for (const std::string& line : in.lines) {
        if (line.rfind("set ", 0) == 0) args.overrides.push_back(line.substr(4));
        else if (line.rfind("vary ", 0) == 0) args.vary.push_back(line.substr(5));
        else if (line.rfind("reps ", 0) == 0) args.reps = std::strtoll(line.c_str() + 5, nullptr, 10);
    }
    try {
        const cellsim::campaign::CampaignSpec spec = cellsim::campaign::resolve_campaign(args);
        // The grid's size is the user's to choose; expand the ones that fit.
        double points = 1;
        for (const auto& p : spec.params) points *= static_cast<double>(p.values.size());
        if (points <= 10000) (void)cellsim::campaign::expand_grid(spec.params);
    } catch (const cellsim::ScenarioError&) {
    } catch (const cellsim::campaign::CampaignError&) {}
    return 0;
}

// Campaign sections: the input is a scenario file with its [campaign],
// [campaign.vary] and [metrics] sections, then optionally "\n---\n" and
// one command-line item per line ("set PATH=VALUE", "vary PATH=v1,v2",
// "reps N"). The campaign is planned (every value of every axis and every
// point checked against the scenario) into its grid of runs, or refused
// with a ScenarioError or CampaignError.
//
// Planning must stay linear in the number of points: scripts/fuzz.sh gives
// each input a time limit that a grid of planned_points_limit points
// (the seed corpus has one, big_axis.toml) meets only when it is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "campaign/campaign_spec.h"
#include "campaign/grid.h"
#include "cellsim/scenario.h"
#include "fuzz_input.h"

namespace {

// Larger grids take long however linear their planning (a fraction of a
// millisecond per point under the sanitizers): they are left to the
// refusal of campaigns over max_campaign_runs.
constexpr double planned_points_limit = 40000;

// The grid's points as resolve_campaign will count them, without the
// checks; 0 when the scenario or a --vary does not parse (resolve_campaign
// says why).
double grid_points(const cellsim::campaign::CampaignArgs& args) {
    try {
        cellsim::Scenario sc = cellsim::load_scenario(args.scenario);
        for (const std::string& o : args.overrides) cellsim::apply_override(sc, o);
        std::vector<cellsim::CampaignParam> params;
        if (sc.campaign) params = sc.campaign->params;
        for (const std::string& v : args.vary) cellsim::campaign::merge_param(params, cellsim::campaign::parse_vary(v));
        double points = 1;
        for (const auto& p : params) points *= static_cast<double>(std::max<size_t>(1, p.values.size()));
        return points;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const cellsim_fuzz::Split in = cellsim_fuzz::split_input(data, size);
    cellsim::campaign::CampaignArgs args;
    args.scenario = cellsim_fuzz::write_input("campaign.toml", in.text);
    for (const std::string& line : in.lines) {
        if (line.rfind("set ", 0) == 0) args.overrides.push_back(line.substr(4));
        else if (line.rfind("vary ", 0) == 0) args.vary.push_back(line.substr(5));
        else if (line.rfind("reps ", 0) == 0) args.reps = std::strtoll(line.c_str() + 5, nullptr, 10);
    }
    const double points = grid_points(args);
    if (points > planned_points_limit && points <= cellsim::campaign::max_campaign_runs) return 0;
    try {
        const cellsim::campaign::CampaignSpec spec = cellsim::campaign::resolve_campaign(args);
        (void)cellsim::campaign::expand_grid(spec.params);
    } catch (const cellsim::ScenarioError&) {
    } catch (const cellsim::campaign::CampaignError&) {}
    return 0;
}

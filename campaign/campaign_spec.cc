#include "campaign/campaign_spec.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "campaign/model_attributes.h"
#include "cellsim/simulation.h"

namespace cellsim::campaign {

std::string CampaignSpec::overrides_text() const {
    std::string out;
    for (const std::string& o : overrides) {
        if (!out.empty()) out += '\n';
        out += o;
    }
    return out;
}

CampaignSpec resolve_campaign(const CampaignArgs& args) {
    CampaignSpec spec;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(args.scenario, ec);
    spec.scenario_path = ec ? args.scenario : abs.lexically_normal().string();
    Scenario sc = load_scenario(spec.scenario_path);
    for (const std::string& o : args.overrides) apply_override(sc, o);
    spec.overrides = args.overrides;
    if (!has_expressions(sc)) check_model_attributes(sc);
    spec.strict = args.strict;

    if (sc.campaign) {
        spec.params = sc.campaign->params;
        spec.replications = sc.campaign->replications;
        spec.base_seed = sc.campaign->base_seed;
    }
    for (const std::string& v : args.vary) {
        CampaignParam p;
        try {
            p = parse_vary(v);
        } catch (const std::invalid_argument& e) {
            throw CampaignError(e.what());
        }
        merge_param(spec.params, std::move(p));
    }
    if (args.reps) {
        if (*args.reps < 1) throw CampaignError(fmt::format("--reps {}: give 1 or more replications", *args.reps));
        spec.replications = *args.reps;
    }
    if (args.base_seed) spec.base_seed = *args.base_seed;

    for (const CampaignParam& p : spec.params) {
        std::set<std::string> seen;
        for (const Value& v : p.values) {
            std::string text = value_text(v);
            if (!seen.insert(text).second)
                throw CampaignError(fmt::format("parameter '{}' lists the value {} twice", p.path, text));
            // The run gets the value as text through --set: check it that way.
            Scenario copy = sc;
            try {
                set_path(copy, p.path, Value{text});
                if (p.path.find('.') == std::string::npos) {
                    // Every parameter needs a value before the expressions can be tried.
                    for (NamedParam& np : copy.params)
                        if (!np.value) np.value = 1.0;
                    resolve_expressions(copy);
                }
                if (p.path == "simulation.libraries") check_models(copy);
                if (!has_expressions(copy)) {
                    check_model_attributes(copy);
                    for (std::string& w : erlangs_warnings(copy))
                        if (std::find(spec.warnings.begin(), spec.warnings.end(), w) == spec.warnings.end())
                            spec.warnings.push_back(std::move(w));
                }
            } catch (const ScenarioError& e) {
                std::string where = p.pos.line > 0 ? p.pos.str() + ": " : "";
                throw ScenarioError(fmt::format("{}campaign parameter {}", where, e.what()));
            }
        }
    }
    // Libraries and process models: refused once here rather than by every run.
    if (std::none_of(spec.params.begin(), spec.params.end(),
                     [](const CampaignParam& p) { return p.path == "simulation.libraries"; }))
        check_models(sc);
    spec.metrics = sc.metrics;
    std::set<std::string> varied{"simulation.seed"};
    for (const CampaignParam& p : spec.params) varied.insert(p.path);
    for (const auto& [key, value] : scenario_entries(sc)) {
        if (varied.count(key) || key.starts_with("metric ")) continue;
        spec.scenario_identity += value.empty() ? key + "\n" : key + " = " + value + "\n";
    }
    spec.campaign_name = std::filesystem::path(spec.scenario_path).stem().string();
    if (sc.campaign) {
        if (!sc.campaign->name.empty()) spec.campaign_name = sc.campaign->name;
        spec.campaign_notes = sc.campaign->notes;
    }
    return spec;
}

}  // namespace cellsim::campaign

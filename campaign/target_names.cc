/*
 * Checks the metrics of precision targets against the names a run writes, before a sweep spends
 * time on them. Declared derived metrics are tried first, since they need no simulation; if a
 * target is left over, a short trial run of the scenario supplies the names. A target that fits no
 * name, or names in several modules, ends in a CampaignError.
 */
#include "campaign/target_names.h"

#include <set>

#include <fmt/format.h>

#include "analysis/derived_metrics.h"
#include "campaign/campaign_table.h"
#include "cellsim/nearest_names.h"
#include "cellsim/simulation.h"

namespace cellsim::campaign {

// Returns (module, name) pairs from a trial run at the first grid point. Errors in loading,
// overriding or resolving the scenario reach the caller; an empty list means the names could not
// be learned, not that a run writes none.
std::vector<std::pair<std::string, std::string>> campaign_run_names(const CampaignSpec& spec) {
    Scenario sc = load_scenario(spec.scenario_path);
    for (const std::string& o : spec.overrides) apply_override(sc, o);
    const std::vector<ParamPoint> points = expand_grid(spec.params);
    if (!points.empty())
        for (const ParamValue& v : points.front()) set_path(sc, v.path, Value{v.value});
    // Comes after the overrides and the point's values, so that expressions are resolved with
    // those in place.
    if (has_expressions(sc)) resolve_expressions(sc);
    // Long enough for a window, so that the windowed names are there too.
    sc.sim.duration = 2;
    sc.sim.warmup = 1;
    sc.sim.warmup_auto = false;
    RunOptions opt;
    opt.console_off = true;
    std::vector<std::pair<std::string, std::string>> names;
    RunResults r;
    try {
        r = run_simulation(sc, opt);
    } catch (const ScenarioError&) {
        throw;  // a model library that cannot be loaded: no run would start
    } catch (const std::exception&) {
        return names;  // the runs themselves tell
    }
    // A run that ended early may lack names, and a partial list would reject valid targets.
    if (r.status != RunStatus::Completed) return names;
    for (const ScalarRecord& s : r.scalars) names.emplace_back(s.module, s.name);
    for (const DerivedScalar& d : analysis::DerivedMetrics(spec.metrics).evaluate(r.scalars))
        names.emplace_back(d.module, d.name);
    return names;
}

// With no targets, all_declared stays true and nothing is simulated.
void check_targets(const CampaignSpec& spec, const std::vector<PrecisionTarget>& targets) {
    std::vector<std::pair<std::string, std::string>> declared;
    for (const DerivedMetric& m : spec.metrics) declared.emplace_back(analysis::derived_module, m.name);
    bool all_declared = true;
    for (const PrecisionTarget& t : targets) {
        bool found = false;
        for (const auto& [module, name] : declared) found = found || metric_matches(t.metric, module, name);
        all_declared = all_declared && found;
    }
    if (all_declared) return;
    const std::vector<std::pair<std::string, std::string>> names = campaign_run_names(spec);
    // Without names there is nothing to judge by, so the targets pass unchecked.
    if (names.empty()) return;
    for (const PrecisionTarget& t : targets) check_target_metric(t, names);
}

void check_target_metric(const PrecisionTarget& target, const std::vector<std::pair<std::string, std::string>>& names) {
    // A set, so several matches within one module count once and only a second module makes the
    // target ambiguous.
    std::set<std::string> modules;
    for (const auto& [module, name] : names)
        if (metric_matches(target.metric, module, name)) modules.insert(module);
    if (modules.size() > 1)
        throw CampaignError(fmt::format("--until \"{}\": \"{}\" is written by {} modules; write MODULE:NAME",
                                        target.str(), target.metric, modules.size()));
    if (!modules.empty()) return;
    // MODULE:NAME suggestions only when the target names a module.
    const bool qualified = target.metric.find(':') != std::string::npos;
    std::vector<std::string> known;
    std::set<std::string> seen;
    for (const auto& [module, name] : names) {
        std::string n = qualified ? module + ":" + name : name;
        // Drops repeats but keeps run order: a:delay and b:delay give one "delay" unqualified, two
        // entries qualified.
        if (seen.insert(n).second) known.push_back(n);
    }
    const std::string near = nearest_names(target.metric, known);
    throw CampaignError(
        fmt::format("--until \"{}\": a run writes no scalar or metric \"{}\"{}", target.str(), target.metric,
                    near.empty() ? " (`cellsim export` of a run lists them all)" : "; did you mean " + near + "?"));
}

}  // namespace cellsim::campaign

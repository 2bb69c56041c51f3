#include "campaign/campaign_spec.h"

#include "analysis/derived_metrics.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>

#include "campaign/data_files.h"
#include "campaign/model_attributes.h"
#include "cellsim/settings.h"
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

namespace {

// Every point as its runs will have it (all its values together): the
// checks between settings, the model attributes, and the warnings (each
// once), which --strict makes errors. `base` is the scenario without the
// campaign's own lists, so that checking a point costs the same whatever
// the number of points.
void check_points(const Scenario& base, CampaignSpec& spec) {
    std::set<std::string> said;
    for (const ParamPoint& point : expand_grid(spec.params)) {
        Scenario copy = base;
        try {
            for (const ParamValue& v : point)
                set_path(copy, v.path, Value{v.value}, "campaign value " + v.path + "=" + v.value);
            check_settings(copy);
            if (std::all_of(copy.params.begin(), copy.params.end(), [](const NamedParam& p) { return p.value; }))
                resolve_expressions(copy);
            if (has_expressions(copy)) continue;
            check_model_attributes(copy);
            std::vector<std::string> found = erlangs_warnings(copy);
            for (std::string& w : grid_cells_warnings(copy)) {
                if (spec.strict) throw ScenarioError(w + " (--strict makes this warning an error)");
                found.push_back(std::move(w));
            }
            for (std::string& w : found)
                if (said.insert(w).second) spec.warnings.push_back(std::move(w));
        } catch (const ScenarioError& e) {
            if (point.empty()) throw;
            throw ScenarioError(fmt::format("campaign point {}: {}", point_text(point), e.what()));
        }
    }
}

}  // namespace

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
    spec.check_decisions = args.check_decisions;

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

    int64_t points = 1;
    for (const CampaignParam& p : spec.params) {
        points *= std::max<int64_t>(1, static_cast<int64_t>(p.values.size()));
        if (points > max_campaign_runs)
            throw CampaignError(
                fmt::format("the campaign grid has more than {} points (the product of the values "
                            "of its parameters); a campaign plans at most {} runs",
                            max_campaign_runs, max_campaign_runs));
    }
    if (spec.replications > max_campaign_runs / points)
        throw CampaignError(fmt::format("{} points x {} replications is more than the {} runs a campaign plans", points,
                                        spec.replications, max_campaign_runs));

    // Each value is tried on a copy of the scenario without the campaign's
    // own lists, so checking an axis is linear in its length.
    Scenario base = sc;
    if (base.campaign) base.campaign->params.clear();
    for (const CampaignParam& p : spec.params) {
        std::set<std::string> seen;
        for (const Value& v : p.values) {
            std::string text = value_text(v);
            if (!seen.insert(text).second)
                throw CampaignError(fmt::format("parameter '{}' lists the value {} twice", p.path, text));
            // The run gets the value as text through --set: check it that way.
            Scenario copy = base;
            try {
                set_path(copy, p.path, Value{text});
                if (p.path.find('.') == std::string::npos) {
                    // Every parameter needs a value before the expressions can be tried.
                    for (NamedParam& np : copy.params)
                        if (!np.value) np.value = 1.0;
                    resolve_expressions(copy);
                }
                if (p.path == "simulation.libraries") check_models(copy);
                if (!has_expressions(copy)) check_model_attributes(copy);
            } catch (const ScenarioError& e) {
                std::string where = p.pos.line > 0 ? p.pos.str() + ": " : "";
                throw ScenarioError(fmt::format("{}campaign parameter {}", where, e.what()));
            }
        }
    }
    // Also on the copy without the lists: a copy per point of a scenario
    // that holds them would make the check quadratic in the axis' length.
    check_points(base, spec);
    // Libraries and process models: refused once here rather than by every run.
    if (std::none_of(spec.params.begin(), spec.params.end(),
                     [](const CampaignParam& p) { return p.path == "simulation.libraries"; }))
        check_models(sc);
    spec.metrics = sc.metrics;
    for (const DerivedMetric& m : spec.metrics)
        if (const std::string clash = metric_name_clash(m.name, spec.params); !clash.empty())
            throw ScenarioError(
                fmt::format("{}[metrics]: '{}' {}: the exports would have two columns of that name; "
                            "choose another name",
                            m.pos.prefix(), m.name, clash));
    // A metric that mixes the window with the whole run is refused when any
    // point has a warm-up (at warm-up 0 the window is the whole run).
    bool warmed = sc.sim.windowed();
    for (const CampaignParam& p : spec.params)
        if (p.path == "simulation.warmup") {
            warmed = false;  // every point sets its own
            for (const Value& v : p.values) {
                const double* d = std::get_if<double>(&v);
                const int64_t* i = std::get_if<int64_t>(&v);
                warmed = warmed || !((d && *d == 0) || (i && *i == 0));
            }
        }
    if (warmed) analysis::DerivedMetrics(sc.metrics).refuse_mixed_windows();
    std::set<std::string> varied{"simulation.seed"};
    for (const CampaignParam& p : spec.params) varied.insert(p.path);
    for (const auto& [key, value] : scenario_entries(sc)) {
        if (varied.count(key) || key.starts_with("metric ")) continue;
        spec.scenario_identity += value.empty() ? key + "\n" : key + " = " + value + "\n";
    }
    // The data files the runs read are part of the experiment: those of the
    // attributes every run shares, and those the varied values name.
    std::map<std::string, DataFile> files;
    for (DataFile& f : scenario_data_files(sc))
        if (std::any_of(f.used_at.begin(), f.used_at.end(), [&](const std::string& at) { return !varied.count(at); }))
            files.emplace(f.name, std::move(f));
    for (const CampaignParam& p : spec.params)
        for (const Value& v : p.values)
            if (DataFile f; data_file_of(value_text(v), sc.sim.model_dirs, f)) files.emplace(f.name, std::move(f));
    std::vector<DataFile> read;
    for (auto& [name, f] : files) read.push_back(std::move(f));
    spec.scenario_identity += data_file_identity(read);
    spec.campaign_name = std::filesystem::path(spec.scenario_path).stem().string();
    if (sc.campaign) {
        if (!sc.campaign->name.empty()) spec.campaign_name = sc.campaign->name;
        spec.campaign_notes = sc.campaign->notes;
    }
    return spec;
}

}  // namespace cellsim::campaign

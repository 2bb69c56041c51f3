/*
 * Turns the option texts of a CampaignQuery into a loaded, checked CampaignInput. The texts of
 * --where and --metric-expr are parsed before the database is read, so a malformed one fails
 * early. The scenario's metrics and the command line's are then merged and evaluated over the
 * table, and --metric-expr and --metric are checked only after that, since both may name derived
 * values. The --where filters come last, compared with the parameters and points loaded. A
 * runtime_error from loading or evaluating leaves as UsageError, except ScenarioError, which
 * passes unchanged.
 */
#include "campaign_input.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include <fmt/core.h>

#include "analysis/derived_metrics.h"
#include "campaign/campaign_spec.h"
#include "campaign/stored_metrics.h"
#include "cellsim/nearest_names.h"
#include "subcommand.h"

namespace cellsim::cli {

void add_metric_options(CLI::App& app, CampaignQuery& q) {
    // CLI11 lets a vector option take several words by default; allow_extra_args(false) holds each
    // occurrence to one, so a database path written after it is not taken as a second metric.
    app.add_option("--metric", q.metrics, "only this scalar or derived metric (NAME, or MODULE:NAME); repeatable")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_option("--metric-expr", q.metric_exprs,
                   "a derived metric computed over every stored run, as in [metrics] "
                   "(\"drop share=handover_drop / total_drop\"); repeatable")
        ->type_name("NAME=EXPR")
        ->allow_extra_args(false);
}

namespace {

// A --metric-expr that no completed run could compute (a scalar name it
// reads is in none of them, or is ambiguous) is a misspelling, not a
// metric that is NaN: refused, with the names nearest to the one missing.
void refuse_metric_exprs_of_no_run(const campaign::CampaignTable& t, const std::vector<std::string>& exprs,
                                   const std::vector<std::string>& problems) {
    std::set<int64_t> complete;
    for (const campaign::StoredRun& r : t.runs)
        if (r.complete) complete.insert(r.run_id);
    // With no completed run there is nothing to judge an expression by, so none is refused.
    if (complete.empty()) return;
    for (const std::string& e : exprs) {
        const std::string name = e.substr(0, e.find('='));
        // Must match how the evaluation's messages begin: "drop share=handover_drop / total_drop"
        // is looked up as a message starting with metric "drop share": and, if the wording
        // differed, the expression would pass unchecked.
        const std::string prefix = fmt::format("metric \"{}\": ", name);
        auto problem = std::find_if(problems.begin(), problems.end(),
                                    [&](const std::string& p) { return p.starts_with(prefix); });
        if (problem == problems.end()) continue;
        // One number in one completed run is enough to keep the expression; its problem in other
        // runs is then only printed by the caller.
        const bool computed = std::any_of(t.scalars.begin(), t.scalars.end(), [&](const campaign::StoredScalar& s) {
            return s.derived && s.module == analysis::derived_module && s.name == name && complete.count(s.run_id) &&
                   !std::isnan(s.value);
        });
        if (computed) continue;
        std::string why = problem->substr(prefix.size()) + " (in every completed run)";
        const std::string missing = "the run has no scalar \"";
        if (why.starts_with(missing)) {
            // The reference is what stands between the quotes: the search for the closing one
            // starts just past the opening one, which ends the text in missing.
            const std::string ref = why.substr(missing.size(), why.find('"', missing.size()) - missing.size());
            std::vector<std::string> known;
            // Candidates take the form the user wrote, MODULE:NAME if the reference has a colon
            // and the bare name if not, so that the nearest-name search compares like with like.
            for (const campaign::StoredScalar& s : t.scalars)
                if (!s.derived)
                    known.push_back(ref.find(':') == std::string::npos ? s.name.str() : s.module + ":" + s.name);
            // A scalar recurs in many runs, and unique drops only adjacent repeats, hence the sort
            // first.
            std::sort(known.begin(), known.end());
            known.erase(std::unique(known.begin(), known.end()), known.end());
            why = fmt::format("no completed run has a scalar \"{}\"", ref);
            if (std::string n = nearest_names(ref, known); !n.empty()) why += "; did you mean " + n + "?";
        }
        throw UsageError(fmt::format("--metric-expr \"{}\": {}", e, why));
    }
}

}  // namespace

CampaignInput load_campaign_input(const CampaignQuery& q) {
    CampaignInput in;
    try {  // CampaignError is a runtime_error too; ScenarioError passes (status 2 as well)
        for (const std::string& w : q.where) in.where.push_back(campaign::ParamFilter::parse(w));
        std::vector<DerivedMetric> extra;
        for (const std::string& e : q.metric_exprs) extra.push_back(campaign::parse_metric_expr(e));
        in.table = campaign::load_campaign_table(q.db);
        std::string note;
        std::vector<DerivedMetric> metrics = campaign::current_scenario_metrics(in.table, &note);
        if (!note.empty()) fmt::print(stderr, "note: {}\n", note);
        for (DerivedMetric& m : extra) {
            // A command-line metric replaces the scenario's metric of the same name, and a later
            // --metric-expr replaces an earlier one. The erase must precede the move, because it
            // still reads m.name.
            std::erase_if(metrics, [&](const DerivedMetric& s) { return s.name == m.name; });
            metrics.push_back(std::move(m));
        }
        // Over runs with a warm-up, a metric mixing the window with the
        // whole run is refused, as a scenario declaring it is.
        bool warmed = false;
        for (const campaign::StoredScalar& s : in.table.scalars)
            warmed = warmed || (s.module == "simulation" && s.name == "warm-up (s)" && s.value > 0);
        if (warmed) analysis::DerivedMetrics(metrics).refuse_mixed_windows();
        std::vector<std::string> problems;
        campaign::evaluate_stored_metrics(in.table, metrics, &problems);
        // Runs before the problems are printed, so a refused expression gives one error rather
        // than the list as well.
        refuse_metric_exprs_of_no_run(in.table, q.metric_exprs, problems);
        for (const std::string& p : problems) fmt::print(stderr, "metrics: {}\n", p);
        campaign::check_metric_patterns(in.table, q.metrics);
    } catch (const ScenarioError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
    const std::vector<std::string>& names = in.table.param_names;
    for (const campaign::ParamFilter& f : in.where) {
        if (std::find(names.begin(), names.end(), f.path) == names.end()) {
            std::string near = nearest_names(f.path, names);
            throw UsageError(fmt::format("--where: the campaign has no parameter '{}' (parameters: {}{})", f.path,
                                         quoted_names(names), near.empty() ? "" : "; did you mean " + near + "?"));
        }
        // A value no point has would give an empty table that looks like
        // a campaign without runs.
        std::vector<std::string> values;
        bool any = false;
        for (size_t p = 0; p < in.table.points.size(); ++p) {
            // The loop goes on after a match, because values must hold each distinct value once
            // for the message: points 10, 20, 10 give 10 and 20. Each filter is tested alone, so
            // two that match different points both pass.
            any |= f.matches(in.table.points[p]);
            const std::string v = in.table.param(p, f.path);
            if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
        }
        if (!any)
            throw UsageError(fmt::format("--where {}={}: no point of the campaign has that value (values of '{}': {})",
                                         f.path, f.value, f.path, quoted_names(values)));
    }
    return in;
}

void add_level_option(CLI::App& app, double& level) {
    // CLI::Range includes both ends: 0.5 and 0.9999 are accepted, 1 is refused while parsing. The
    // default in the help is only text; the value comes from the caller's variable.
    app.add_option("--level", level, "confidence level of the intervals (default 0.95)")
        ->check(CLI::Range(0.5, 0.9999))
        ->type_name("P");
}

}  // namespace cellsim::cli

#include "campaign/stored_metrics.h"

#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>

#include "campaign/campaign_spec.h"
#include "analysis/derived_metrics.h"
#include "cellsim/nearest_names.h"

namespace cellsim::campaign {

std::vector<DerivedMetric> current_scenario_metrics(const CampaignTable& t, std::string* note) {
    std::error_code ec;
    for (const StoredRun& r : t.runs) {
        if (r.scenario.empty() || !std::filesystem::is_regular_file(r.scenario.str(), ec)) continue;
        // The runs hold what they were run with: a scenario file edited
        // since into one that does not load costs only its new metrics.
        try {
            return load_scenario(r.scenario).metrics;
        } catch (const ScenarioError& e) {
            if (note)
                *note = fmt::format(
                    "the scenario file {} no longer loads ({}); the metrics stored with the runs are "
                    "shown",
                    r.scenario, e.what());
            return {};
        }
    }
    return {};
}

// Splits at the first equals sign, so the expression may hold more of them: "x=a==b" gives the
// name x and the expression a==b. An empty name or expression is refused.
DerivedMetric parse_metric_expr(const std::string& text) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        throw CampaignError(fmt::format("--metric-expr \"{}\": expected NAME=EXPRESSION", text));
    return DerivedMetric{text.substr(0, eq), text.substr(eq + 1), SourcePos{"--metric-expr", 0, 0}};
}

void evaluate_stored_metrics(CampaignTable& t, const std::vector<DerivedMetric>& metrics,
                             std::vector<std::string>* problems) {
    if (metrics.empty()) return;
    const analysis::DerivedMetrics compiled(metrics);
    std::set<std::string> names;
    for (const DerivedMetric& m : metrics) names.insert(m.name);
    std::set<std::string> seen_problems;
    TextPool pool;  // the metrics' names, alike in every run

    // Scalars grouped by run, keeping their order; a run's metrics follow
    // its scalars, the recomputed ones in place of their stored values.
    // Rewritten in place, not into a copy of every scalar: a run's new
    // scalars wait in `pending` only while they would overwrite scalars
    // not yet read (where a run gains metrics it had not stored).
    std::vector<StoredScalar>& all = t.scalars;
    std::deque<StoredScalar> pending;
    size_t written = 0, i = 0;
    while (i < all.size()) {
        int64_t run = all[i].run_id;
        size_t end = i;
        std::vector<ScalarRecord> base;
        while (end < all.size() && all[end].run_id == run) {
            const StoredScalar& s = all[end];
            if (!s.derived) base.push_back(ScalarRecord{s.module, s.name, s.value});
            ++end;
        }
        std::vector<std::string> run_problems;
        std::vector<DerivedScalar> values = compiled.evaluate(base, &run_problems);
        for (size_t k = i; k < end; ++k)
            if (!(all[k].derived && all[k].module == analysis::derived_module && names.count(all[k].name)))
                pending.push_back(std::move(all[k]));
        for (DerivedScalar& d : values)
            pending.push_back({run, pool(std::move(d.module)), pool(std::move(d.name)), d.value, true});
        for (; !pending.empty() && written < end; ++written) {
            all[written] = std::move(pending.front());
            pending.pop_front();
        }
        for (std::string& p : run_problems)
            if (seen_problems.insert(p).second && problems) problems->push_back(std::move(p));
        i = end;
    }
    all.resize(written);
    for (StoredScalar& s : pending) all.push_back(std::move(s));
}

void check_metric_patterns(const CampaignTable& t, const std::vector<std::string>& patterns) {
    for (const std::string& p : patterns) {
        bool found = false;
        for (const StoredScalar& s : t.scalars)
            if (metric_matches(p, s.module, s.name)) {
                found = true;
                break;
            }
        if (found) continue;
        std::vector<std::string> known;
        std::set<std::string> seen;
        // MODULE:NAME only when the pattern has a module part.
        bool qualified = p.find(':') != std::string::npos;
        for (const StoredScalar& s : t.scalars) {
            std::string name = qualified ? s.module + ":" + s.name : s.name.str();
            if (seen.insert(name).second) known.push_back(name);
        }
        if (known.empty()) throw CampaignError(fmt::format("--metric \"{}\": the database holds no completed run", p));
        std::string near = nearest_names(p, known);
        throw CampaignError(
            fmt::format("--metric \"{}\": no completed run has a scalar or metric of that name{}", p,
                        near.empty() ? " (`cellsim export` lists them all)" : "; did you mean " + near + "?"));
    }
}

}  // namespace cellsim::campaign

/*
 * Works out what theory predicts at each point of a campaign. A point's scenario is rebuilt from
 * its first stored run and its theory derived; from these come the blocking and handover-drop
 * figures and the names of the metrics they apply to. The results are parallel to the campaign's
 * points, with an empty optional or NaN where there is no theory. The lookups at the end read that
 * finished result.
 */
#include "report/point_theory.h"

#include <cmath>

#include "report/report_inputs.h"
#include "theory/admission_region.h"

namespace cellsim::report {

// Both pointers may be null. A scenario is stored exactly where a theory is, so callers can test
// one and use both.
std::vector<std::optional<ScenarioTheory>> point_scenario_theories(const campaign::CampaignTable& t,
                                                                   std::vector<std::optional<Scenario>>* scenarios,
                                                                   std::string* why_not) {
    std::vector<std::optional<ScenarioTheory>> out(t.points.size());
    if (scenarios) scenarios->assign(t.points.size(), std::nullopt);
    // Only the first reason is kept; later points do not overwrite it.
    auto note = [&](const std::string& why) {
        if (why_not && why_not->empty()) *why_not = why;
    };
    for (size_t p = 0; p < t.points.size(); ++p) {
        // The first run of the point tells its scenario.
        size_t run = 0;
        while (run < t.runs.size() && t.point_of_run[run] != p) ++run;
        // A point without runs stays empty and gives no reason.
        if (run == t.runs.size()) continue;
        const campaign::StoredRun& r = t.runs[run];
        const std::string& overrides = r.overrides;
        std::vector<std::string> assignments;
        // Blank lines are skipped: "a=1\n\nb=2" gives a=1 and b=2. The last line needs no newline.
        for (size_t at = 0; at < overrides.size();) {  // one assignment per line
            size_t end = overrides.find('\n', at);
            if (end == std::string::npos) end = overrides.size();
            if (end > at) assignments.push_back(overrides.substr(at, end - at));
            at = end + 1;
        }
        // A run with a negative replication takes its assignments from its command line, in place
        // of the stored overrides.
        if (r.replication < 0) assignments = command_overrides(r.command);
        for (const campaign::ParamValue& v : r.params) assignments.push_back(v.path + "=" + v.value);
        std::string why;
        std::optional<Scenario> sc = rebuilt_scenario(r.scenario, assignments, why);
        if (!sc) {
            note(why);
            continue;
        }
        ScenarioTheory th = scenario_theory(*sc);
        if (!th.determined) {
            note(th.why_not);
            continue;
        }
        out[p] = th;
        if (scenarios) (*scenarios)[p] = std::move(sc);
    }
    return out;
}

PointTheory point_theory(const campaign::CampaignTable& t, const std::string& plugin_dir) {
    PointTheory pt;
    pt.of_point.resize(t.points.size());
    pt.blocking.assign(t.points.size(), NAN);
    pt.handover_drop.assign(t.points.size(), NAN);
    pt.warmup.assign(t.points.size(), NAN);
    pt.duration.assign(t.points.size(), NAN);
    std::map<std::string, std::vector<int>>& regions = pt.regions;
    std::vector<std::optional<Scenario>> scenarios;
    const std::vector<std::optional<ScenarioTheory>> theories = point_scenario_theories(t, &scenarios, &pt.why_not);
    for (size_t p = 0; p < t.points.size(); ++p) {
        if (!theories[p]) continue;
        const Scenario* sc = &*scenarios[p];
        const ScenarioTheory& th = *theories[p];
        const TheoryMetrics declared = theory_metrics(*sc, th);
        pt.blocking_metrics.insert(declared.blocking.begin(), declared.blocking.end());
        pt.handover_metrics.insert(declared.handover.begin(), declared.handover.end());
        pt.windowed_blocking.insert(declared.windowed_blocking.begin(), declared.windowed_blocking.end());
        // Region limits depend here only on the test's name, so the test is opened once and points
        // sharing it reuse the limits. `regions` refers to the result's own map, so the caller
        // gets them too.
        auto region = regions.find(th.test);
        if (region == regions.end()) {
            const theory::AdmitFunction admit = theory::open_admission_test(*theory::find_admission_test(th.test), {},
                                                                            plugin_dir);
            region = regions.emplace(th.test, theory::region_limits(admit)).first;
        }
        pt.blocking[p] = theory_blocking(th, region->second);
        // Without handovers the value stays NaN, which reads as no theory.
        if (th.handovers) pt.handover_drop[p] = theory_handover_drop(th, region->second);
        // Each new kind is joined once: kinds A, B, A give "A; elsewhere the B".
        const std::string kind = th.kind();
        if (pt.method.find(kind) == std::string::npos)
            pt.method += (pt.method.empty() ? "" : "; elsewhere the ") + kind;
        (th.handovers ? pt.approximate : pt.exact) = true;
        // An automatic warm-up has no length fixed in the scenario, hence NaN.
        pt.warmup[p] = sc->sim.warmup_auto ? NAN : sc->sim.warmup;
        pt.duration[p] = sc->sim.duration;
        pt.of_point[p] = th;
    }
    return pt;
}

// Looks at the metric's name only, so the caller must make sure it is a derived one. An index past
// the end gives NaN like a point without theory.
double point_theory_value(const PointTheory& pt, const std::string& metric, size_t point) {
    if (point >= pt.of_point.size() || !pt.of_point[point]) return NAN;
    if (pt.handover_metrics.count(metric)) return pt.handover_drop[point];
    if (pt.blocking_metrics.count(metric)) return pt.blocking[point];
    return NAN;
}

// A value that is not NaN implies that the point holds a theory, which is why it can be
// dereferenced below.
std::string point_theory_method(const PointTheory& pt, const std::string& metric, size_t point) {
    if (std::isnan(point_theory_value(pt, metric, point))) return "";
    return pt.of_point[point]->handovers ? "fixed point, approximate" : "product form, exact";
}

}  // namespace cellsim::report

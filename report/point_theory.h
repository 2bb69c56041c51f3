// The theory of each parameter point of a campaign, as the campaign report
// draws it and `export --points --theory` writes it: every point's scenario
// rebuilt from its runs, its theory (scenario_theory.h) over the admission
// region of its test, computed once per test.
#ifndef CELLSIM_REPORT_POINT_THEORY_H
#define CELLSIM_REPORT_POINT_THEORY_H

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "campaign/campaign_table.h"
#include "cellsim/results_db.h"
#include "report/scenario_theory.h"

namespace cellsim::report {

struct PointTheory {
    std::vector<std::optional<ScenarioTheory>> of_point;
    std::vector<double> blocking;                     // new-call blocking per point, NaN where not determined
    std::string method;                               // how the points' theory is computed (each kind once)
    bool approximate = false;                         // some point's theory is the fixed point
    bool exact = false;                               // some point's is the product form
    std::vector<double> warmup, duration;             // per point, of its scenario (warm-up NaN: "auto")
    std::set<std::string> windowed_blocking;          // of blocking_metrics, those over the window
    std::map<std::string, std::vector<int>> regions;  // per admission test
    std::string why_not;                              // of the first point that is not
    std::set<std::string> blocking_metrics;           // derived metrics that are the new-call blocking probability
    std::vector<double> handover_drop;                // refused handovers over attempts, per point (fixed point only)
    std::set<std::string> handover_metrics;           // derived metrics that are that probability
};

// The admission tests are opened from `plugin_dir`.
PointTheory point_theory(const campaign::CampaignTable& t, const std::string& plugin_dir);

// Each point's scenario rebuilt from its first run and what the theory
// reads of it (nullopt where it is not determined), without the admission
// region's seconds: the campaign page's axes read the call and stay means.
// `scenarios` gets the rebuilt scenarios, `why_not` the first reason a
// point has none (both may be null).
std::vector<std::optional<ScenarioTheory>> point_scenario_theories(const campaign::CampaignTable& t,
                                                                   std::vector<std::optional<Scenario>>* scenarios,
                                                                   std::string* why_not);

// The theory of `metric` (a derived metric) at `point`: NaN where the
// theory gives none.
double point_theory_value(const PointTheory& pt, const std::string& metric, size_t point);

// How that value is computed, in two words: "product form, exact" or
// "fixed point, approximate"; "" where there is none.
std::string point_theory_method(const PointTheory& pt, const std::string& metric, size_t point);

}  // namespace cellsim::report

#endif

// A campaign page's metric charts: each metric's mean and interval at every
// point against the x parameter, one series per value of the others, the
// theory beside the metrics it gives. By default the declared metrics and
// the models' measurements; whole-run counters beside a windowed copy,
// inputs and counts of admitted calls twice go to a closed section of
// tables, and `--metric` charts any of them.
#ifndef CELLSIM_REPORT_METRIC_SECTION_H
#define CELLSIM_REPORT_METRIC_SECTION_H

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "campaign/campaign_table.h"
#include "report/campaign_axes.h"
#include "report/html_page.h"
#include "report/point_theory.h"

namespace cellsim::report {

struct MetricChoices {
    std::vector<std::string> metrics;  // "NAME" or "MODULE:NAME"; empty: the default charts
    bool log_y = false;
    double level = 0.95;
};

// The interval level as the page writes it: "95%", "99.9%".
std::string level_text(double level);

// Throws std::runtime_error naming a pattern of `choices.metrics` that no
// metric of `metrics` matches, with the metrics there are (less `skip`,
// the kernel's own).
void check_metric_choices(const std::vector<campaign::PointMetric>& metrics, const MetricChoices& choices,
                          const std::set<std::pair<std::string, std::string>>& skip);

// `skip`: (module, name) pairs left out unless --metric names them (the kernel's own scalars).
void metric_section(HtmlPage& page, const campaign::CampaignTable& t, const std::vector<campaign::PointMetric>& metrics,
                    const PointTheory& theory, const std::vector<ParamAxis>& axes, const AxisChoice& axis,
                    const MetricChoices& choices, const std::set<std::pair<std::string, std::string>>& skip);

}  // namespace cellsim::report

#endif

// Which of a campaign's model scalars are measurements a chart should
// show by default, and what the others are: counts over the whole run
// (warm-up included) beside a windowed copy, values every replication of
// a point shares (inputs such as the source's "Erlangs"), and the
// controller's counters and ratios that count an admitted call twice.
#ifndef CELLSIM_REPORT_SCALAR_KINDS_H
#define CELLSIM_REPORT_SCALAR_KINDS_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "campaign/campaign_table.h"

namespace cellsim::report {

struct ScalarKind {
    bool whole_run = false;     // a "<name> (window)" copy exists: this one counts the warm-up too
    bool constant = false;      // the same in every replication of every point: an input, not a measurement
    bool counts_twice = false;  // counts an admitted call (or handover) twice
    bool measured() const { return !whole_run && !constant && !counts_twice; }
    std::string text() const;        // "whole run, warm-up included; counts an admitted call twice"; "" if measured
    std::string short_text() const;  // "whole run, counts twice"
};

// Whether `name` is the windowed copy of one of the controller's counters
// ("newcall_drop (window)"): the kernel writes it, but it is the model's
// count over the window, the measurement its whole-run scalars stand beside.
bool is_counter_window(const std::string& name);

// The kind of every (module, name) among `metrics`; the declared metrics
// (module "metrics") are measurements.
std::map<std::pair<std::string, std::string>, ScalarKind> scalar_kinds(
    const std::vector<campaign::PointMetric>& metrics);

}  // namespace cellsim::report

#endif

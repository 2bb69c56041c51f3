// The teletraffic theory a scenario's parameters determine: which
// admission region, which offered loads per cell, and whether the product
// form is exact or the handover fixed point approximates.
#ifndef CELLSIM_REPORT_SCENARIO_THEORY_H
#define CELLSIM_REPORT_SCENARIO_THEORY_H

#include <set>
#include <string>

#include "cellsim/scenario.h"
#include "theory/loss_formula.h"

namespace cellsim::report {

struct ScenarioTheory {
    bool determined = false;
    std::string why_not;       // when not determined: what stands in the way
    std::string test;          // the admission test ("tarq")
    std::string queue_module;  // "net.queue"
    int grid_size = 0;
    theory::ClassLoads loads;     // new-call Erlangs per cell
    bool handovers = false;       // false: product form, exact
    theory::HandoverTimes times;  // with handovers
    std::string method() const;   // how the blocking is computed, for people
};

// Reads the resolved scenario (overrides and named parameters applied).
ScenarioTheory scenario_theory(const Scenario& sc);

// The new-call blocking (both classes) of `t` over the region given by
// its limits (theory::region_limits).
double theory_blocking(const ScenarioTheory& t, const std::vector<int>& limits);

// With handovers: the fixed point's probability that a handover attempt is
// refused, over both classes' handover flows.
double theory_handover_drop(const ScenarioTheory& t, const std::vector<int>& limits);

// The scenario's declared metrics that are the quantities the theory gives,
// by their expressions: the new-call blocking probability (newcall_drop
// over the calls received, both over the whole run or both over the
// window, plain or as a probability { events, trials }) and the handover
// drop probability (refused handovers over attempts). The report sets the
// theory beside these, never beside raw scalars of its own choosing.
struct TheoryMetrics {
    std::set<std::string> blocking;
    std::set<std::string> handover;
};
TheoryMetrics theory_metrics(const Scenario& sc, const ScenarioTheory& th);

}  // namespace cellsim::report

#endif

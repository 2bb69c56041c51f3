// The teletraffic theory a scenario's parameters determine: which
// admission region, which offered loads per cell (at the models'
// whole-second call durations), and whether the product form holds
// exactly or the handover fixed point approximates.
#ifndef CELLSIM_REPORT_SCENARIO_THEORY_H
#define CELLSIM_REPORT_SCENARIO_THEORY_H

#include <set>
#include <string>

#include "cellsim/scenario.h"
#include "theory/loss_formula.h"
#include "theory/whole_seconds.h"

namespace cellsim::report {

struct ScenarioTheory {
    bool determined = false;
    std::string why_not;       // when not determined: what stands in the way
    std::string test;          // the admission test ("tarq")
    std::string queue_module;  // "net.queue"
    int grid_size = 0;
    theory::DrawnTime call;       // "Call Duration" before the cut
    theory::DrawnTime stay;       // "Handover Time" before the cut (when it is one the theory reads)
    theory::ClassLoads loads;     // new-call Erlangs per cell: arrivals x mean whole-second duration
    bool handovers = false;       // false: the product form, exact in steady state
    std::string no_handovers;     // without handovers: why there are none, for people
    theory::HandoverTimes times;  // whole-second mean call duration and handovers per call
    std::string method() const;   // how the blocking is computed, exact or approximate, for people
    std::string kind() const;     // the same without this scenario's numbers (for a campaign's points)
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
    std::set<std::string> windowed_blocking;  // of blocking, those over the window
};
TheoryMetrics theory_metrics(const Scenario& sc, const ScenarioTheory& th);

}  // namespace cellsim::report

#endif

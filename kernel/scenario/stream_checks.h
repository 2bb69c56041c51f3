// The checks of a scenario's streams, in one place: the loader runs them on
// every [[stream]] of a file as it reads it, and a run's assembly on the
// streams of a scenario built in code. Each error names the stream's place
// in the file (when it has one):
//   an end that names no node, or no module of its node;
//   an index outside 0 to 4095;
//   a stream from a module to itself;
//   an output stream connected twice (several may feed one input).
// Internal to the kernel.
#ifndef CELLSIM_SCENARIO_STREAM_CHECKS_H
#define CELLSIM_SCENARIO_STREAM_CHECKS_H

#include <set>
#include <string>
#include <tuple>

#include "cellsim/scenario.h"

namespace cellsim::scenario_detail {

inline constexpr int max_stream_index = 4095;

class StreamChecks {
public:
    // Over the nodes and modules of `sc` (its streams are not read).
    explicit StreamChecks(const Scenario& sc) : sc_(sc) {}

    // Checks one more stream, against the ones checked before it; throws
    // ScenarioError on the first fault.
    void check(const Stream& s);

private:
    const Scenario& sc_;
    std::set<std::tuple<std::string, std::string, int>> outputs_;
};

}  // namespace cellsim::scenario_detail

#endif

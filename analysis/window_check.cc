/*
 * Turns a run's warm-up and detected transient into at most one warning text.
 */
#include "analysis/window_check.h"

#include <cmath>

#include <fmt/format.h>

namespace cellsim::analysis {

std::vector<std::string> window_warnings(double warmup, double transient, double share) {
    std::vector<std::string> out;
    if (std::isnan(transient)) return out;
    // Tested first because a longer warm-up cannot mend a run this short: at share 0.5 the first
    // message appears even if the warm-up covers the transient.
    if (share >= 0.5)
        out.push_back(
            fmt::format("the start-up transient (MSER-5: {:g} s or more) takes half the run or more: the run is "
                        "too short to give steady-state values; make it longer",
                        transient));
    else if (warmup < transient)
        out.push_back(
            fmt::format("the warm-up ({:g} s) is shorter than the detected start-up transient (MSER-5: {:g} s): "
                        "the windowed values still hold part of it",
                        warmup, transient));
    return out;
}

}  // namespace cellsim::analysis

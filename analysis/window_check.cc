/*
 * Turns a run's warm-up, transient and transient share into messages; the two functions split at a
 * share of 0.5, so a run gets a warning or a note, not both.
 */
#include "analysis/window_check.h"

#include <cmath>

#include <fmt/format.h>

namespace cellsim::analysis {

std::vector<std::string> window_warnings(double /*warmup*/, double transient, double share) {
    std::vector<std::string> out;
    if (std::isnan(transient)) return out;
    if (share >= 0.5)
        out.push_back(
            fmt::format("the start-up transient (MSER-5: {:g} s or more) takes half the run or more: the run is "
                        "too short to give steady-state values; make it longer",
                        transient));
    return out;
}

std::vector<std::string> window_notes(double warmup, double transient, double share) {
    std::vector<std::string> out;
    // A transient equal to the warm-up gives no note: with a warm-up of 100 s and a share of 0.2,
    // 100 s is silent and 105 s is reported.
    if (std::isnan(transient) || share >= 0.5 || !(warmup < transient)) return out;
    out.push_back(
        fmt::format("MSER-5 places the end of the start-up transient at {:g} s, after the warm-up ({:g} s); the "
                    "point it picks scatters over steady-state stretches too, so this alone shows no bias",
                    transient, warmup));
    return out;
}

}  // namespace cellsim::analysis

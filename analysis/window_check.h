// Warnings about a run's statistics window, from the scalars the run
// stored ("warm-up (s)", "transient (s)" and "transient share" of module
// "simulation"): the transient taking half the run or more (a warning), and
// MSER-5's point after the warm-up (a note: the point MSER-5 picks scatters
// over steady-state stretches too, past an ample warm-up in one run of ten
// or so, so it shows no bias by itself). The run's table says them per run;
// campaign/window_summary.h counts the runs of a campaign.
#ifndef CELLSIM_ANALYSIS_WINDOW_CHECK_H
#define CELLSIM_ANALYSIS_WINDOW_CHECK_H

#include <string>
#include <vector>

namespace cellsim::analysis {

inline constexpr const char* window_module = "simulation";
inline constexpr const char* warmup_name = "warm-up (s)";
inline constexpr const char* transient_name = "transient (s)";
inline constexpr const char* transient_share_name = "transient share";

// One run: warm-up (0 without one), transient (NaN when none was found)
// and its share of the run (0.5 stands for "half or more": MSER-5 searches
// the first half of the series).
std::vector<std::string> window_warnings(double warmup, double transient, double share);
std::vector<std::string> window_notes(double warmup, double transient, double share);

}  // namespace cellsim::analysis

#endif

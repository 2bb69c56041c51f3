// The steady-state analysis of one finished run, from its sampled series:
//
// - the transient: MSER-5 over the cells' occupancy (each queue module's
//   "Total Occupancy (packets)"; the latest point of them), recorded as the
//   scalar "transient (s)" of module "simulation", with "transient share"
//   (its fraction of the run);
// - warmup = "auto": the window starts at that point, and the counters'
//   windowed values ("<name> (window)") come from the series;
// - batch means: the metrics that use windowed values, computed over each
//   of `batches` batches of the window, kept as vectors of module
//   "metrics" named "<metric> (batch means)" for the interval of one run.
//   Each batch value is on the scale of the run's value: a ratio as the
//   batch gives it, a count (a metric that doubles with the window, such
//   as a probability's "(events)") as the batch's count times the window's
//   length over the batch's, so that the batches' interval is the interval
//   of the run's total. A metric that is neither keeps no batch values;
// - warnings: a transient in the second half of the run, a series too
//   short to tell; notes: the transient MSER-5 places after the warm-up.
#ifndef CELLSIM_STEADY_RUN_ANALYSIS_H
#define CELLSIM_STEADY_RUN_ANALYSIS_H

#include <string>
#include <vector>

#include "analysis/derived_metrics.h"
#include "analysis/window_check.h"
#include "cellsim/scenario.h"
#include "cellsim/simulation.h"
#include "analysis/batch_means.h"

namespace cellsim::steady {

using analysis::transient_name;
using analysis::transient_share_name;
using analysis::warmup_name;
using analysis::window_module;
inline constexpr const char* batch_suffix = " (batch means)";

// Detection and the auto window; returns the warnings (also for the run's
// table) and adds the notes to `notes` when given. Nothing happens without
// a series.
std::vector<std::string> analyse_run(const Scenario& sc, RunResults& r, std::vector<std::string>* notes = nullptr);

// The batch values of the windowed metrics, appended to r.vectors.
void add_batch_means(RunResults& r, const analysis::DerivedMetrics& metrics,
                     size_t batches = analysis::default_batches);

}  // namespace cellsim::steady

#endif

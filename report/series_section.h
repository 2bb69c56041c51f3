// The time-series parts of the reports: a run's sampled series against
// simulated time with the detected end of the start-up transient marked,
// and a campaign's occupancy series averaged per parameter point; and the
// steady-state warnings a run's scalars call for.
#ifndef CELLSIM_REPORT_SERIES_SECTION_H
#define CELLSIM_REPORT_SERIES_SECTION_H

#include <string>
#include <vector>

#include "cellsim/results_db.h"
#include "report/html_page.h"

namespace cellsim::report {

// The simulation module's "transient (s)" and "warm-up (s)" (NaN when absent).
struct Window {
    double transient = 0, warmup = 0, share = 0;
};
Window window_of(const std::vector<ScalarRow>& scalars);

// The warnings the steady-state analysis gives for these figures.
std::vector<std::string> window_warnings_of(const Window& w);

// A run's series section (nothing when it recorded no series). `queue` is
// the cell controller's module, for the blocking series ("" if unknown).
void run_series_section(HtmlPage& page, const std::vector<VectorRecord>& vectors, const Window& w,
                        const std::string& queue);

// One line per point: the mean over its runs of a series at each sample time.
struct PointSeries {
    std::string label;
    std::vector<std::vector<VectorRecord>> runs;  // the vectors of each completed run
    std::vector<Window> windows;
};
void campaign_series_section(HtmlPage& page, const std::vector<PointSeries>& points, const std::string& point_title);

}  // namespace cellsim::report

#endif

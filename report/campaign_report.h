// The report pages: a campaign's metrics against its parameters (with the
// loss-formula curve where the scenario determines it), and one run's
// scalars, statistics and grid map.
#ifndef CELLSIM_REPORT_CAMPAIGN_REPORT_H
#define CELLSIM_REPORT_CAMPAIGN_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "report/html_page.h"

namespace cellsim::report {

struct ReportOptions {
    std::string plugin_dir;  // where the model libraries (and their admission tests) are
    bool theory = true;      // compute the loss-formula curve where the scenario determines it
    // When set, receives the page's charts (for `report --figures`).
    std::vector<PageChart>* charts = nullptr;
    // A campaign page's choices: the x parameter and the one that tells the
    // lines apart first (path or last part; empty: chosen), the metrics to
    // chart ("NAME" or "MODULE:NAME"; empty: the default charts), a log y
    // axis, the intervals' confidence level.
    std::string x, group;
    std::vector<std::string> metrics;
    bool log_y = false;
    double level = 0.95;
};

// The HTML of the page. Throw std::runtime_error for a database that
// cannot be read, and for a choice the campaign has no such thing for
// (naming it and the valid ones).
std::string campaign_report(const std::string& db_path, const ReportOptions& options);
std::string run_report(const std::string& db_path, int64_t run_id, const ReportOptions& options);

}  // namespace cellsim::report

#endif

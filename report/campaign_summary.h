// The summary at the top of a campaign page: the database, scenario, runs
// and failures, the replications each point has, the varied parameters and
// the provenance of the runs.
#ifndef CELLSIM_REPORT_CAMPAIGN_SUMMARY_H
#define CELLSIM_REPORT_CAMPAIGN_SUMMARY_H

#include <string>
#include <vector>

#include "campaign/campaign_table.h"
#include "cellsim/results_db.h"
#include "report/html_page.h"

namespace cellsim::report {

// A point as text, "path=value, ..." over its parameters from `from` on.
std::string point_label(const campaign::ParamPoint& point, size_t from = 0);

// The runs of each point: "10 per point" when they agree, else the range
// and, for up to 12 points, the count at each ("6 to 26 per point: 26 at
// load=56.25, ...").
std::string replications_text(const campaign::CampaignTable& t);

void campaign_summary(HtmlPage& page, const std::string& db_path, const campaign::CampaignTable& t);

}  // namespace cellsim::report

#endif

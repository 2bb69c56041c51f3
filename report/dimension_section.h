// The dimensioning section of a campaign report: for a database that
// `cellsim dimension` wrote, each target's metric against the parameter
// with its intervals, the target's value, the root with its interval and
// the theory's root, and the table of those numbers.
#ifndef CELLSIM_REPORT_DIMENSION_SECTION_H
#define CELLSIM_REPORT_DIMENSION_SECTION_H

#include <string>
#include <vector>

#include "campaign/campaign_table.h"
#include "campaign/dimension_record.h"
#include "report/html_page.h"

namespace cellsim::report {

// Adds nothing when `records` is empty.
void dimension_section(HtmlPage& page, const campaign::CampaignTable& t,
                       const std::vector<campaign::PointMetric>& metrics,
                       const std::vector<campaign::DimensionRecord>& records);

}  // namespace cellsim::report

#endif

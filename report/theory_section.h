// The theory part of a campaign page: which theory the dashed lines are,
// the span of its inputs over the points and each point's own (offered
// load, call and stay means, handovers per call), and the warnings for
// the start-up transient left in the counts.
#ifndef CELLSIM_REPORT_THEORY_SECTION_H
#define CELLSIM_REPORT_THEORY_SECTION_H

#include "campaign/campaign_table.h"
#include "report/html_page.h"
#include "report/point_theory.h"

namespace cellsim::report {

void theory_section(HtmlPage& page, const campaign::CampaignTable& t, const PointTheory& theory);

}  // namespace cellsim::report

#endif

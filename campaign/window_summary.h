// The statistics-window warnings of a campaign (analysis/window_check.h
// for one run): how many completed runs call for each, for `results` and
// the sweep's summary.
#ifndef CELLSIM_CAMPAIGN_WINDOW_SUMMARY_H
#define CELLSIM_CAMPAIGN_WINDOW_SUMMARY_H

#include <string>
#include <vector>

#include "campaign/campaign_table.h"

namespace cellsim::campaign {

std::vector<std::string> campaign_window_warnings(const CampaignTable& t);
// Information, printed as notes: the runs whose MSER-5 point lies after the warm-up.
std::vector<std::string> campaign_window_notes(const CampaignTable& t);

}  // namespace cellsim::campaign

#endif

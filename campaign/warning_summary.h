// Runs that reported messages or warnings, told in a few lines: each
// different text once, with the module and the runs that reported it
// ("\"Unable to load ...\" (message, net.queue): runs 1 2 3").
#ifndef CELLSIM_CAMPAIGN_WARNING_SUMMARY_H
#define CELLSIM_CAMPAIGN_WARNING_SUMMARY_H

#include <cstdint>
#include <string>
#include <vector>

#include "cellsim/simulation.h"

namespace cellsim::campaign {

struct RunMessages {
    int64_t run_number;
    std::string label;  // "<campaign>/<point>/<replication>", "" outside a campaign
    std::vector<MessageRecord> messages;
};

// One line per different (kind, module, first line of text), in the order
// first reported, each naming up to `max_runs` runs; at most `max_lines`.
std::vector<std::string> warning_summary(const std::vector<RunMessages>& runs, size_t max_lines = 10,
                                         size_t max_runs = 12);

}  // namespace cellsim::campaign

#endif

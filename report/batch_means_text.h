// The interval of one run by batch means, for each windowed metric whose
// batch values the run keeps, as text: the lines `cellsim run` prints after
// its table and the run's page shows, the same digits in both. A
// probability without a single event gets the upper bound `results` gives
// it: its batches are all 0, and "0 +/- 0" would claim certainty.
#ifndef CELLSIM_REPORT_BATCH_MEANS_TEXT_H
#define CELLSIM_REPORT_BATCH_MEANS_TEXT_H

#include <functional>
#include <string>
#include <vector>

#include "cellsim/simulation.h"

namespace cellsim::report {

struct BatchMeansLine {
    std::string metric;
    std::string text;     // "batch means: NAME = MEAN +/- HALF (95 %, ...)", or the upper bound
    std::string warning;  // "" or the correlated batches' warning (without "warning: ")
};

// `vectors`: the run's (the batch values are the derived module's
// "<metric> (batch means)"); `derived_value`: a derived metric's value by
// name, NaN when the run has none.
std::vector<BatchMeansLine> batch_means_lines(const std::vector<VectorRecord>& vectors,
                                              const std::function<double(const std::string&)>& derived_value);

}  // namespace cellsim::report

#endif

// The progress line on standard error for runs longer than about a
// second: simulation time, percent done, events per second, time left.
// Rewritten in place on a terminal; one line every few seconds otherwise.
#ifndef CELLSIM_CLI_RUN_PROGRESS_H
#define CELLSIM_CLI_RUN_PROGRESS_H

#include <string>

#include "cellsim/simulation.h"

namespace cellsim::cli {

class ProgressLine {
public:
    explicit ProgressLine(bool enabled);
    void update(const RunOptions::Progress& p);
    void finish();  // clears an in-place line

    static std::string format(const RunOptions::Progress& p);

private:
    bool enabled_;
    bool terminal_;
    bool shown_ = false;
    double last_printed_ = -1e9;
};

}  // namespace cellsim::cli

#endif

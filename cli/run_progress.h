// The run's progress line for runs longer than about a second: simulation
// time, percent done, events per second, time left. Rewritten in place on
// a terminal; one line every five seconds otherwise.
#ifndef CELLSIM_CLI_RUN_PROGRESS_H
#define CELLSIM_CLI_RUN_PROGRESS_H

#include <string>

#include "cellsim/simulation.h"
#include "terminal/progress_line.h"

namespace cellsim::cli {

class RunProgress {
public:
    explicit RunProgress(bool enabled);
    void update(const RunOptions::Progress& p);
    void finish() { line_.finish(); }  // clears an in-place line

    static std::string format(const RunOptions::Progress& p);

private:
    terminal::ProgressLine line_;
};

}  // namespace cellsim::cli

#endif

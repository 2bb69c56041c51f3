// The sweep's progress line on standard error: runs done, failed, running,
// the total and the time left. On a terminal it is redrawn in place; into a
// file or pipe a line is written every ten seconds.
#ifndef CELLSIM_CAMPAIGN_SWEEP_PROGRESS_H
#define CELLSIM_CAMPAIGN_SWEEP_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "terminal/progress_line.h"

namespace cellsim::campaign {

class SweepProgress {
public:
    explicit SweepProgress(bool enabled, std::FILE* out = stderr);

    void set_total(int64_t total) { total_ = total; }
    void update(int64_t done, int64_t failed, int64_t running, bool force = false);
    void finish() { line_.finish(); }  // ends a redrawn line, keeping it

    // The line as shown, e.g. "12/50 runs done, 1 failed, 4 running, about 0:23 left".
    static std::string format(int64_t done, int64_t failed, int64_t running, int64_t total, double elapsed_s);

private:
    terminal::ProgressLine line_;
    int64_t total_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace cellsim::campaign

#endif

/*
 * Turns a run's progress reports into one status line, and builds the text only when the line
 * object says an update is due at that wall time.
 */
#include "run_progress.h"

#include <fmt/core.h>

namespace cellsim::cli {

namespace {
// Short runs show nothing; not a terminal: a line every five seconds.
constexpr terminal::ProgressLine::Options pace{{1.0, 0.0}, {1.0, 5.0}, false};
}  // namespace

RunProgress::RunProgress(bool enabled) : line_(enabled, pace) {}

std::string RunProgress::format(const RunOptions::Progress& p) {
    double frac = p.duration > 0 ? p.sim_time / p.duration : 0;
    if (frac > 1) frac = 1;
    double rate = p.wall_seconds > 0 ? static_cast<double>(p.events) / p.wall_seconds : 0;
    // Assumes the rest runs at the average pace so far: 10 s spent at frac 0.25 gives 10 * 0.75 /
    // 0.25 = 30 s left. A frac of 0 would divide by zero.
    std::string left = frac > 0 ? fmt::format("{:.0f} s left", p.wall_seconds * (1 - frac) / frac)
                                : "time left unknown";
    return fmt::format("sim time {:.1f} s of {:g} s ({:.1f}%), {:.3g} events/s, {}", p.sim_time, p.duration, 100 * frac,
                       rate, left);
}

void RunProgress::update(const RunOptions::Progress& p) {
    if (line_.due(p.wall_seconds)) line_.update(p.wall_seconds, format(p));
}

}  // namespace cellsim::cli

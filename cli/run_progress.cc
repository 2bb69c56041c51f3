#include "run_progress.h"

#include <unistd.h>

#include <cstdio>

#include <fmt/core.h>

namespace cellsim::cli {

namespace {
constexpr double first_after_s = 1.0;   // short runs show nothing
constexpr double log_interval_s = 5.0;  // not a terminal: a line this often
}  // namespace

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled), terminal_(::isatty(STDERR_FILENO) == 1) {}

std::string ProgressLine::format(const RunOptions::Progress& p) {
    double frac = p.duration > 0 ? p.sim_time / p.duration : 0;
    if (frac > 1) frac = 1;
    double rate = p.wall_seconds > 0 ? static_cast<double>(p.events) / p.wall_seconds : 0;
    std::string left = frac > 0 ? fmt::format("{:.0f} s left", p.wall_seconds * (1 - frac) / frac)
                                : "time left unknown";
    return fmt::format("sim time {:.1f} s of {:g} s ({:.1f}%), {:.3g} events/s, {}", p.sim_time, p.duration, 100 * frac,
                       rate, left);
}

void ProgressLine::update(const RunOptions::Progress& p) {
    if (!enabled_ || p.wall_seconds < first_after_s) return;
    if (terminal_) {
        std::fprintf(stderr, "\r%s\033[K", format(p).c_str());
    } else {
        if (p.wall_seconds - last_printed_ < log_interval_s) return;
        last_printed_ = p.wall_seconds;
        std::fprintf(stderr, "%s\n", format(p).c_str());
    }
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::finish() {
    if (shown_ && terminal_) std::fprintf(stderr, "\r\033[K");
    shown_ = false;
}

}  // namespace cellsim::cli

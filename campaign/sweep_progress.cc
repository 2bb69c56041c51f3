#include "campaign/sweep_progress.h"

#include <cmath>

#include <fmt/format.h>

#include "common/count_text.h"

namespace cellsim::campaign {

namespace {
// Redrawn five times a second on a terminal; a line every ten seconds otherwise.
constexpr terminal::ProgressLine::Options pace{{0.2, 0.2}, {10.0, 10.0}, true};
}  // namespace

SweepProgress::SweepProgress(bool enabled, std::FILE* out)
    : line_(enabled, pace, out), start_(std::chrono::steady_clock::now()) {}

std::string SweepProgress::format(int64_t done, int64_t failed, int64_t running, int64_t total, double elapsed_s) {
    std::string line = fmt::format("{}/{} {} done, {} failed, {} running", done, total, noun_for(total, "run"), failed,
                                   running);
    if (done > 0 && done < total) {
        // Finished runs so far set the pace; the runs in flight are part done.
        double left = elapsed_s / static_cast<double>(done) * static_cast<double>(total - done);
        auto s = static_cast<int64_t>(std::llround(left));
        if (s >= 3600) line += fmt::format(", about {}:{:02}:{:02} left", s / 3600, s / 60 % 60, s % 60);
        else line += fmt::format(", about {}:{:02} left", s / 60, s % 60);
    }
    return line;
}

void SweepProgress::update(int64_t done, int64_t failed, int64_t running, bool force) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (line_.due(elapsed, force))
        line_.update(elapsed, "sweep: " + format(done, failed, running, total_, elapsed), force);
}

}  // namespace cellsim::campaign

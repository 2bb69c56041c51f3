#include "campaign/sweep_progress.h"

#include <cmath>

#include <fmt/format.h>
#include <unistd.h>

namespace cellsim::campaign {

ProgressLine::ProgressLine(bool enabled, std::FILE* out)
    : enabled_(enabled),
      tty_(isatty(fileno(out)) != 0),
      out_(out),
      start_(std::chrono::steady_clock::now()),
      last_(start_) {}

std::string ProgressLine::format(int64_t done, int64_t failed, int64_t running, int64_t total, double elapsed_s) {
    std::string line = fmt::format("{}/{} runs done, {} failed, {} running", done, total, failed, running);
    if (done > 0 && done < total) {
        // Finished runs so far set the pace; the runs in flight are part done.
        double left = elapsed_s / static_cast<double>(done) * static_cast<double>(total - done);
        auto s = static_cast<int64_t>(std::llround(left));
        if (s >= 3600) line += fmt::format(", about {}:{:02}:{:02} left", s / 3600, s / 60 % 60, s % 60);
        else line += fmt::format(", about {}:{:02} left", s / 60, s % 60);
    }
    return line;
}

void ProgressLine::update(int64_t done, int64_t failed, int64_t running, bool force) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    double since_last = std::chrono::duration<double>(now - last_).count();
    if (!force && since_last < (tty_ ? 0.2 : 10.0)) return;
    last_ = now;
    double elapsed = std::chrono::duration<double>(now - start_).count();
    std::string line = "sweep: " + format(done, failed, running, total_, elapsed);
    if (tty_) {
        fmt::print(out_, "\r\033[K{}", line);
        drawn_ = true;
    } else {
        fmt::print(out_, "{}\n", line);
    }
    std::fflush(out_);
}

void ProgressLine::finish() {
    if (drawn_) fmt::print(out_, "\n");
    drawn_ = false;
}

}  // namespace cellsim::campaign

/*
 * Paces a progress line and draws it: update asks due, records the time and writes, and finish
 * closes whatever is left on a terminal.
 */
#include "terminal/progress_line.h"

#include <unistd.h>

namespace cellsim::terminal {

ProgressLine::ProgressLine(bool enabled, const Options& options, std::FILE* out)
    : enabled_(enabled), terminal_(::isatty(::fileno(out)) == 1), options_(options), out_(out) {}

bool ProgressLine::due(double elapsed_s, bool force) const {
    if (!enabled_) return false;
    if (force) return true;
    const Pace& pace = terminal_ ? options_.terminal : options_.log;
    return any_ ? elapsed_s - last_ >= pace.every_s : elapsed_s >= pace.first_after_s;
}

void ProgressLine::update(double elapsed_s, const std::string& line, bool force) {
    if (!due(elapsed_s, force)) return;
    // A forced line also restarts the interval for the next one.
    last_ = elapsed_s;
    any_ = true;
    // Text first, then clear what is left of a longer line before it.
    if (terminal_) {
        std::fprintf(out_, "\r%s\033[K", line.c_str());
        drawn_ = true;
    } else {
        std::fprintf(out_, "%s\n", line.c_str());
    }
    // The redrawn line has no newline, so it could otherwise wait in the buffer.
    std::fflush(out_);
}

void ProgressLine::finish() {
    // drawn_ is set only on a terminal, so a log gets nothing here.
    if (drawn_) std::fputs(options_.keep_last ? "\n" : "\r\033[K", out_);
    drawn_ = false;
}

}  // namespace cellsim::terminal

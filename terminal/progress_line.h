// A progress line on standard error (or another stream), shared by `run`
// and `sweep`: on a terminal it is redrawn in place, into a file or pipe it
// is written as whole lines, less often. The caller says what the line
// reads and how often; this class decides when and how it is drawn.
#ifndef CELLSIM_TERMINAL_PROGRESS_LINE_H
#define CELLSIM_TERMINAL_PROGRESS_LINE_H

#include <cstdio>
#include <string>

namespace cellsim::terminal {

class ProgressLine {
public:
    // When lines are drawn: the first once `first_after_s` have passed, the
    // next ones `every_s` after the one before.
    struct Pace {
        double first_after_s = 0;
        double every_s = 0;
    };
    struct Options {
        Pace terminal;           // redrawn in place
        Pace log;                // written as lines
        bool keep_last = false;  // finish(): leave the last line (true) or clear it
    };

    ProgressLine(bool enabled, const Options& options, std::FILE* out = stderr);

    bool terminal() const { return terminal_; }

    // Whether a line is due at `elapsed_s` (always when forced and enabled).
    bool due(double elapsed_s, bool force = false) const;
    // Draws `line` if it is due at `elapsed_s`.
    void update(double elapsed_s, const std::string& line, bool force = false);
    void finish();

private:
    bool enabled_;
    bool terminal_;
    Options options_;
    std::FILE* out_;
    bool drawn_ = false;  // a line is on the terminal
    bool any_ = false;    // a line has been drawn
    double last_ = 0;
};

}  // namespace cellsim::terminal

#endif

// Pointing the models' printf console (file descriptor 1) elsewhere for
// the length of a run, so standard output stays free for --json.
#ifndef CELLSIM_CLI_CONSOLE_REDIRECT_H
#define CELLSIM_CLI_CONSOLE_REDIRECT_H

#include <string>

namespace cellsim::cli {

class ConsoleRedirect {
public:
    // `target`: a file (truncated), "none" (/dev/null) or "-" (left alone).
    // Throws std::runtime_error naming the file if it cannot be opened.
    explicit ConsoleRedirect(const std::string& target);
    ~ConsoleRedirect();  // flushes and restores standard output
    ConsoleRedirect(const ConsoleRedirect&) = delete;
    ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

    void restore();  // early, idempotent

private:
    int saved_ = -1;
};

}  // namespace cellsim::cli

#endif

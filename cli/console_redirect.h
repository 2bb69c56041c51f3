// Pointing the models' printf console (file descriptor 1) elsewhere for
// the length of a run, so standard output stays free for --json.
#ifndef CELLSIM_CLI_CONSOLE_REDIRECT_H
#define CELLSIM_CLI_CONSOLE_REDIRECT_H

#include <string>

namespace cellsim::cli {

class ConsoleRedirect {
public:
    // `target`: a file (truncated), "none" (/dev/null) or "-" (left alone).
    // The file must be a regular file or a new path: a symbolic link, a
    // directory, a FIFO or a device there is refused (UsageError), so the
    // console never writes through a link planted beside the results.
    // Throws std::runtime_error naming the file if it cannot be opened.
    explicit ConsoleRedirect(const std::string& target);
    ~ConsoleRedirect();  // flushes and restores standard output
    ConsoleRedirect(const ConsoleRedirect&) = delete;
    ConsoleRedirect& operator=(const ConsoleRedirect&) = delete;

    void restore();  // early, idempotent

    // After restore: why the console file was not written whole (a full
    // disk, a file size limit), or empty.
    const std::string& write_error() const { return write_error_; }

private:
    std::string target_;
    int saved_ = -1;
    std::string write_error_;
};

}  // namespace cellsim::cli

#endif

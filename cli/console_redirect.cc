#include "console_redirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fmt/core.h>

namespace cellsim::cli {

ConsoleRedirect::ConsoleRedirect(const std::string& target) {
    if (target == "-") return;
    const char* path = target == "none" ? "/dev/null" : target.c_str();
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error(fmt::format("console file {}: {}", path, std::strerror(errno)));
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    if (saved_ < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
        int err = errno;
        ::close(fd);
        if (saved_ >= 0) ::close(saved_);
        saved_ = -1;
        throw std::runtime_error(fmt::format("console file {}: {}", path, std::strerror(err)));
    }
    ::close(fd);
    // A console file is written in large blocks, whatever standard output
    // was before (a terminal would make it line by line). The buffer is
    // given: with none, the C library ignores the size and takes the
    // file's block size (4 KiB: a write call per 4 KiB of console). It
    // stays standard output's after the run unless a terminal is restored.
    static char console_buffer[1 << 16];
    if (target != "none") std::setvbuf(stdout, console_buffer, _IOFBF, sizeof console_buffer);
}

void ConsoleRedirect::restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);  // the models' last lines belong to the console file
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    if (::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

ConsoleRedirect::~ConsoleRedirect() { restore(); }

}  // namespace cellsim::cli

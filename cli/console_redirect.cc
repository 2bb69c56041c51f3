#include "console_redirect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fmt/core.h>

#include "output_file.h"

namespace cellsim::cli {

namespace {

// The console file, opened without following a link and without waiting on
// a FIFO, then checked to be a regular file before it is emptied.
int open_console_file(const std::string& path) {
    check_output_path(path, "--console");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A link or a FIFO put there since the check.
        if (errno == ELOOP || errno == ENXIO) check_output_path(path, "--console");
        throw std::runtime_error(fmt::format("console file {}: {}", path, std::strerror(errno)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        check_output_path(path, "--console");
        throw std::runtime_error(fmt::format("console file {}: not a regular file", path));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error(fmt::format("console file {}: {}", path, std::strerror(err)));
    }
    return fd;
}

}  // namespace

ConsoleRedirect::ConsoleRedirect(const std::string& target) : target_(target) {
    if (target == "-") return;
    const char* path = target == "none" ? "/dev/null" : target.c_str();
    int fd = target == "none" ? ::open(path, O_WRONLY | O_CLOEXEC) : open_console_file(target);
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
    // The models' last lines belong to the console file; a write that
    // failed on the way (a full disk) is the console's, not standard
    // output's, once this is restored.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed || std::ferror(stdout))
        write_error_ = fmt::format("the console file {} could not be written whole: {}", target_,
                                   errno ? std::strerror(errno) : "a write to it failed");
    std::clearerr(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    if (::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

ConsoleRedirect::~ConsoleRedirect() { restore(); }

}  // namespace cellsim::cli

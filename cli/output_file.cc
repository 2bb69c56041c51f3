/*
 * Decides where outputs may go and writes them so that a failure is reported, not lost. Paths are
 * checked with lstat, which sees a symbolic link itself, except for databases, where the link is
 * followed. OutputFile then writes to a temporary file beside the target, and commit() renames it
 * into place; standard output and files with several hard links are written directly. Callers
 * write through stream() and must call commit() last, since the destructor discards a temporary
 * file that was not committed.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <fmt/core.h>

#include "campaign/worker_command.h"
#include "subcommand.h"

namespace fs = std::filesystem;

namespace cellsim::cli {

// Only the last extension is dropped: "scenarios/city.toml" with "-seed1.db" gives
// "results/city-seed1.db".
std::string default_output(const std::string& scenario_path, const std::string& suffix) {
    return (fs::path("results") / (fs::path(scenario_path).stem().string() + suffix)).string();
}

void create_output_dir(const std::string& out) {
    fs::path parent = fs::path(out).parent_path();
    // A bare file name such as "a.db" has no parent: it goes in the current directory, and there
    // is nothing to create.
    if (parent.empty()) return;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw UsageError(fmt::format("--out {}: cannot create {}: {}", out, parent.string(), ec.message()));
}

namespace {

const char* kind_of(mode_t mode) {
    // Can match only for a mode from lstat; stat reports what the link leads to.
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Refuses what is at `path` (what a symbolic link there leads to, with
// `follow`) unless it is a regular file or nothing.
void check_path(const std::string& path, const std::string& option, bool follow) {
    // With lstat a dangling link is found and refused as a link; with stat it gives ENOENT and
    // passes as a new path.
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        // Nothing there (a new path, or a link to one): written as new.
        if (errno == ENOENT) return;
        throw UsageError(fmt::format("{} {}: {}", option, path, std::strerror(errno)));
    }
    if (S_ISREG(st.st_mode)) return;
    throw UsageError(fmt::format(
        "{} {}: is {}; outputs are written only to regular files or new paths, never over or through what is "
        "there: give another path{}",
        option, path, kind_of(st.st_mode), S_ISLNK(st.st_mode) ? " (the file itself, not a link to it)" : ""));
}

mode_t new_file_mode() {
    // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
    // mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void check_output_path(const std::string& path, const std::string& option) {
    if (path == "-") return;
    check_path(path, option, false);
}

// No exception for "-" here: a database can't be standard output, so it is checked as a file name.
void check_database_path(const std::string& path, const std::string& option) { check_path(path, option, true); }

void make_output_dir(const std::string& path, const std::string& option) {
    struct stat st {};
    // lstat, so a link to a directory is refused too. Only ENOENT leads on to creating the
    // directory.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        throw UsageError(fmt::format(
            "{} {}: is {}; its files go into a directory or a new path, never over or through what is there: "
            "give another path{}",
            option, path, S_ISREG(st.st_mode) ? "a regular file" : kind_of(st.st_mode),
            S_ISLNK(st.st_mode) ? " (the directory itself, not a link to it)" : ""));
    }
    if (errno != ENOENT) throw UsageError(fmt::format("{} {}: {}", option, path, std::strerror(errno)));
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) throw UsageError(fmt::format("{} {}: cannot create it: {}", option, path, ec.message()));
}

OutputFile::OutputFile(const std::string& path, const std::string& option) : path_(path) {
    if (path == "-") {
        to_stdout_ = true;
        return;
    }
    // Checked again even if the caller did so earlier, as the path may have changed during the
    // work in between.
    check_output_path(path, option);
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    // A rename would give this name a new file and leave the other links on the old content.
    // Writing in place empties the file on opening, before commit(), and tmp_ stays empty to mark
    // this case.
    if (exists && st.st_nlink > 1) {
        file_.open(path, std::ios::binary | std::ios::trunc);
        if (!file_) throw std::runtime_error(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
        return;
    }
    fs::path p(path);
    // In the same directory, because rename can't cross file systems: "out/t.csv" gives
    // "out/.t.csv.XXXXXX".
    std::string pattern = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
    // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    // It creates the file with mode 0600, hence the fchmod below.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error(
            fmt::format("cannot write {}: cannot make a file beside it: {}", path, std::strerror(errno)));
    tmp_ = name.data();
    // The mode the file has, or a new file's.
    ::fchmod(fd, exists ? (st.st_mode & 07777) : new_file_mode());
    ::close(fd);
    file_.open(tmp_, std::ios::binary | std::ios::trunc);
    if (!file_) throw std::runtime_error(fmt::format("cannot write {}: {}", tmp_, std::strerror(errno)));
}

OutputFile::~OutputFile() {
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

std::ostream& OutputFile::stream() { return to_stdout_ ? std::cout : file_; }

void OutputFile::commit() {
    // Cleared so that a failure which sets no errno isn't reported with the reason of an older
    // one.
    errno = 0;
    if (to_stdout_) {
        // Both layers are flushed, since std::cout normally passes its text on to C's stdout,
        // which has a buffer of its own.
        if (!std::cout.flush() || std::fflush(stdout) != 0)
            throw std::runtime_error(
                fmt::format("cannot write standard output: {}", errno ? std::strerror(errno) : "a write failed"));
        return;
    }
    // Closing writes out the remaining buffer. Stream errors stick, so the one test below also
    // catches a write that failed earlier.
    file_.close();
    if (!file_)
        throw std::runtime_error(
            fmt::format("cannot write {}: {}", path_, errno ? std::strerror(errno) : "a write failed"));
    if (tmp_.empty()) return;
    if (std::rename(tmp_.c_str(), path_.c_str()) != 0)
        throw std::runtime_error(fmt::format("cannot write {}: {}", path_, std::strerror(errno)));
    // The temporary name is gone after the rename; clearing it leaves the destructor nothing to
    // remove.
    tmp_.clear();
}

void write_output_file(const std::string& path, const std::string& content, const std::string& option) {
    // If the write or commit() fails, f's destructor removes the temporary file as the exception
    // leaves.
    OutputFile f(path, option);
    f.stream().write(content.data(), static_cast<std::streamsize>(content.size()));
    f.commit();
}

}  // namespace cellsim::cli

namespace cellsim::cli {

std::string fresh_file_beside(const std::string& path) {
    namespace fs = std::filesystem;
    // A name also counts as taken when only its campaign directory is there, so a new database
    // isn't paired with an old one's directory.
    auto taken = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec) || fs::exists(campaign::campaign_dir(p.string()), ec);
    };
    fs::path p(path);
    if (!taken(p)) return path;
    // With "results/a.db" and "results/a-2.db" taken, the result is "results/a-3.db". The name is
    // only found free, not reserved.
    for (int n = 2;; ++n) {
        fs::path candidate = p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string());
        if (!taken(candidate)) return candidate.string();
    }
}

}  // namespace cellsim::cli

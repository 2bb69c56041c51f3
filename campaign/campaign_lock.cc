#include "campaign/campaign_lock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "campaign/campaign_spec.h"

namespace cellsim::campaign {

namespace {

// Whether `fd` is still the directory at `path`: the holder before us may
// have removed it between our open and our lock.
bool still_there(int fd, const std::string& path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

CampaignLock::CampaignLock(const std::string& dir) : dir_(dir) {
    for (;;) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            throw CampaignError(fmt::format("{}: cannot open the campaign directory: {}", dir, std::strerror(errno)));
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            int e = errno;
            close(fd_);
            fd_ = -1;
            if (e == EWOULDBLOCK)
                throw CampaignError(
                    fmt::format("{}: another cellsim sweep or collect is working on this campaign", dir));
            throw CampaignError(fmt::format("{}: cannot lock: {}", dir, std::strerror(e)));
        }
        if (still_there(fd_, dir)) return;
        close(fd_);
        fd_ = -1;
    }
}

CampaignLock::~CampaignLock() {
    if (fd_ < 0) return;
    // Nothing is left beside a finished campaign: the directory goes when
    // it is empty (queued Slurm jobs keep theirs), while the lock is held.
    rmdir(dir_.c_str());
    close(fd_);
}

}  // namespace cellsim::campaign

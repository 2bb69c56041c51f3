/*
 * Opens the campaign directory itself and holds a flock on that descriptor for the object's
 * lifetime, so no separate lock file is needed and closing the descriptor gives the lock up.
 */
#include "campaign/campaign_lock.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include "campaign/campaign_spec.h"

namespace cellsim::campaign {

CampaignLock::CampaignLock(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        throw CampaignError(fmt::format("{}: cannot open the campaign directory: {}", dir, std::strerror(errno)));
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, and the choice of message below depends on the value flock
        // left.
        int e = errno;
        close(fd_);
        fd_ = -1;
        if (e == EWOULDBLOCK)
            throw CampaignError(fmt::format("{}: another cellsim sweep or collect is working on this campaign", dir));
        throw CampaignError(fmt::format("{}: cannot lock: {}", dir, std::strerror(e)));
    }
}

CampaignLock::~CampaignLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace cellsim::campaign

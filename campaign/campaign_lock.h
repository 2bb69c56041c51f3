// One sweep or collect at a time per campaign: an exclusive flock on the
// campaign directory, released when the process ends however it ends. The
// directory is removed with the lock when nothing is left in it.
#ifndef CELLSIM_CAMPAIGN_CAMPAIGN_LOCK_H
#define CELLSIM_CAMPAIGN_CAMPAIGN_LOCK_H

#include <string>

namespace cellsim::campaign {

class CampaignLock {
public:
    // Creates the directory if needed. Throws CampaignError when another
    // process holds the lock.
    explicit CampaignLock(const std::string& dir);
    ~CampaignLock();
    CampaignLock(const CampaignLock&) = delete;
    CampaignLock& operator=(const CampaignLock&) = delete;

private:
    std::string dir_;
    int fd_ = -1;
};

}  // namespace cellsim::campaign

#endif

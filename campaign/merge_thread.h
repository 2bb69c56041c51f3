// Merges finished runs on a thread of its own, so the loop that starts
// workers never waits for the campaign database: each call of `merge` gets
// every run that ended since the previous call began (merged together, with
// one sync to disk), in the order they ended.
#ifndef CELLSIM_CAMPAIGN_MERGE_THREAD_H
#define CELLSIM_CAMPAIGN_MERGE_THREAD_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "campaign/process_pool.h"

namespace cellsim::campaign {

struct EndedJob {
    size_t id;  // as run_pool numbers its jobs
    JobOutcome outcome;
};

class MergeThread {
public:
    using Merge = std::function<void(const std::vector<EndedJob>&)>;
    // Merges start at least `gap` apart (all that ended meanwhile in one),
    // or as soon as `full` jobs wait (0: only the gap counts).
    explicit MergeThread(Merge merge, std::chrono::milliseconds gap = std::chrono::milliseconds(50), size_t full = 0);
    // Without finish(): merges what is queued, then stops; an error is lost.
    ~MergeThread();
    MergeThread(const MergeThread&) = delete;
    MergeThread& operator=(const MergeThread&) = delete;

    void push(EndedJob job);
    // Waits until every job pushed is merged and stops the thread; rethrows
    // what a merge threw (after which nothing more was merged).
    void finish();
    // A merge has thrown: the jobs still queued or pushed are not merged.
    bool failed() const { return failed_.load(); }

private:
    void loop();

    Merge merge_;
    std::chrono::milliseconds gap_;
    size_t full_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<EndedJob> queue_;
    bool closing_ = false;
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace cellsim::campaign

#endif

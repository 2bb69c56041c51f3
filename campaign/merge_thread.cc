#include "campaign/merge_thread.h"

#include <chrono>
#include <csignal>
#include <utility>

#include <pthread.h>

namespace cellsim::campaign {

MergeThread::MergeThread(Merge merge, std::chrono::milliseconds gap, size_t full)
    : merge_(std::move(merge)), gap_(gap), full_(full), thread_([this] { loop(); }) {}

MergeThread::~MergeThread() {
    try {
        finish();
    } catch (...) {
        // Only finish() reports a merge's error.
    }
}

void MergeThread::push(EndedJob job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void MergeThread::finish() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

void MergeThread::loop() {
    pthread_setname_np(pthread_self(), "cellsim-merge");  // in top and ps
    // Signals go to the thread that starts the workers: an interrupt ends
    // its wait at once.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::vector<EndedJob> batch;
    auto last = std::chrono::steady_clock::now() - gap_;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            // Runs that end within `gap_` of the last merge wait for it to
            // pass and go in together: one commit, one sync; a full batch
            // goes at once, so that the merges keep up with many workers.
            wake_.wait_until(lock, last + gap_, [&] { return closing_ || (full_ > 0 && queue_.size() >= full_); });
            if (queue_.empty()) return;  // closing, and everything is merged
            batch.swap(queue_);
        }
        last = std::chrono::steady_clock::now();
        if (!failed_) {
            try {
                merge_(batch);
            } catch (...) {
                error_ = std::current_exception();
                failed_ = true;
            }
        }
        batch.clear();
    }
}

}  // namespace cellsim::campaign

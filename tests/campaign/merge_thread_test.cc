// The merging thread: every job pushed is merged once, in the order pushed;
// jobs that end while a merge runs go into one later merge; a merge that
// throws stops the merging, and finish() says why; a full batch goes at once.
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "campaign/merge_thread.h"

using namespace cellsim::campaign;
using namespace std::chrono_literals;

namespace {
EndedJob job(size_t id) { return {id, JobOutcome{}}; }
}  // namespace

TEST(MergeThread, MergesEveryJobOnceInOrderAndGathersTheJobsThatEndMeanwhile) {
    std::mutex m;
    std::vector<size_t> merged;
    std::vector<size_t> batch_sizes;
    std::atomic<bool> first_started{false};
    std::atomic<bool> release{false};
    MergeThread merging(
        [&](const std::vector<EndedJob>& ended) {
            first_started = true;
            while (!release) std::this_thread::sleep_for(1ms);  // a slow merge
            std::lock_guard<std::mutex> lock(m);
            for (const EndedJob& e : ended) merged.push_back(e.id);
            batch_sizes.push_back(ended.size());
        },
        0ms);
    merging.push(job(0));
    while (!first_started) std::this_thread::sleep_for(1ms);
    for (size_t id = 1; id < 50; ++id) merging.push(job(id));  // while the first merge runs
    release = true;
    merging.finish();
    ASSERT_EQ(merged.size(), 50u);
    for (size_t i = 0; i < merged.size(); ++i) EXPECT_EQ(merged[i], i);
    ASSERT_EQ(batch_sizes.size(), 2u);
    EXPECT_EQ(batch_sizes[0], 1u);
    EXPECT_EQ(batch_sizes[1], 49u);
    EXPECT_FALSE(merging.failed());
}

TEST(MergeThread, JobsEndingWithinTheGapGoInOneMerge) {
    std::vector<size_t> batch_sizes;
    MergeThread merging([&](const std::vector<EndedJob>& ended) { batch_sizes.push_back(ended.size()); }, 10s);
    merging.push(job(0));
    std::this_thread::sleep_for(100ms);  // merged at once: nothing came before it
    for (size_t id = 1; id < 10; ++id) merging.push(job(id));
    merging.finish();  // does not wait out the gap
    ASSERT_EQ(batch_sizes.size(), 2u);
    EXPECT_EQ(batch_sizes[0], 1u);
    EXPECT_EQ(batch_sizes[1], 9u);
}

// A full batch does not wait out the gap: with a gap of ten seconds, the
// jobs pushed after the first merge go in merges of `full` as they come.
TEST(MergeThread, AFullBatchIsMergedWithoutWaitingOutTheGap) {
    std::mutex m;
    std::vector<size_t> batch_sizes;
    MergeThread merging(
        [&](const std::vector<EndedJob>& ended) {
            std::lock_guard<std::mutex> lock(m);
            batch_sizes.push_back(ended.size());
        },
        10s, 4);
    merging.push(job(0));
    for (size_t id = 1; id <= 8; ++id) {
        std::this_thread::sleep_for(20ms);
        merging.push(job(id));
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (batch_sizes.size() >= 3 || std::chrono::steady_clock::now() > deadline) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_EQ(batch_sizes, (std::vector<size_t>{1, 4, 4})) << "before finish()";
    }
    merging.finish();
}

TEST(MergeThread, AMergeThatThrowsStopsTheMergingAndFinishSaysWhy) {
    std::vector<size_t> merged;
    MergeThread merging(
        [&](const std::vector<EndedJob>& ended) {
            for (const EndedJob& e : ended) {
                if (e.id == 2) throw std::runtime_error("disk full");
                merged.push_back(e.id);
            }
        },
        0ms);
    for (size_t id = 0; id < 3; ++id) {
        merging.push(job(id));
        std::this_thread::sleep_for(20ms);
    }
    for (int i = 0; i < 500 && !merging.failed(); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(merging.failed());
    merging.push(job(3));
    try {
        merging.finish();
        FAIL() << "finish() did not rethrow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(merged, (std::vector<size_t>{0, 1}));
}

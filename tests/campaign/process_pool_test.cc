// The worker pool: at most `jobs` workers at a time, each job's outcome
// under its own id (exit status, signal, a program that cannot be
// started), and the next job started as soon as one ends.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "campaign/process_pool.h"
#include "test_support.h"

using namespace cellsim::campaign;

TEST(ProcessPool, RunsEveryJobWithinTheLimitAndTellsEachOutcome) {
    const std::string dir = campaign_test::fresh_dir("process_pool");
    // Job i: exit status i % 4; every fifth kills itself; job 7 is no program.
    const size_t n = 24;
    auto argv = [&](size_t i) -> std::vector<std::string> {
        if (i == 7) return {dir + "/no-such-program"};
        if (i % 5 == 4) return {"/bin/sh", "-c", "kill -TERM $$"};
        return {"/bin/sh", "-c", "echo job " + std::to_string(i) + " >&2; exit " + std::to_string(i % 4)};
    };
    size_t next = 0;
    int running = 0, most = 0;
    std::map<size_t, JobOutcome> outcomes;
    PoolCallbacks cb;
    cb.next = [&]() -> std::optional<Job> {
        if (next >= n) return std::nullopt;
        ++running;
        most = std::max(most, running);
        size_t i = next++;
        return Job{argv(i), dir + "/job-" + std::to_string(i) + ".err", 0, {}};
    };
    cb.done = [&](size_t id, const JobOutcome& o) {
        --running;
        EXPECT_TRUE(outcomes.emplace(id, o).second) << "twice: " << id;
        return true;
    };
    ASSERT_TRUE(run_pool(3, cb));
    EXPECT_EQ(most, 3);
    ASSERT_EQ(outcomes.size(), n);
    for (size_t i = 0; i < n; ++i) {
        const JobOutcome& o = outcomes[i];
        if (i == 7) {
            EXPECT_EQ(o.kind, JobOutcome::Kind::SpawnFailed);
            EXPECT_EQ(o.code, ENOENT);
        } else if (i % 5 == 4) {
            EXPECT_EQ(o.kind, JobOutcome::Kind::Signaled) << i;
            EXPECT_EQ(o.code, SIGTERM) << i;
        } else {
            EXPECT_EQ(o.kind, JobOutcome::Kind::Exited) << i;
            EXPECT_EQ(o.code, static_cast<int>(i % 4)) << i;
            std::ifstream err(dir + "/job-" + std::to_string(i) + ".err");
            std::string line;
            std::getline(err, line);
            EXPECT_EQ(line, "job " + std::to_string(i));
        }
    }
}

// Shared helpers of the campaign tests.
#ifndef CELLSIM_TESTS_CAMPAIGN_TEST_SUPPORT_H
#define CELLSIM_TESTS_CAMPAIGN_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "campaign/campaign_spec.h"
#include "campaign/sweep.h"

namespace campaign_test {

// A fresh empty directory for one test.
std::string fresh_dir(const std::string& name);

// A campaign over tests/fixtures/tarq_tiny.toml, for the fake worker.
cellsim::campaign::CampaignSpec fake_spec(const std::vector<std::string>& vary, int64_t reps, uint64_t base_seed = 7);

// Quiet options that run the fake worker.
cellsim::campaign::SweepOptions fake_options(int jobs = 2);

std::vector<std::string> read_lines(const std::string& path);
std::string read_file(const std::string& path);

struct Outcome {
    int status = -1;
    std::string out, err;
};
// Runs a program to its end (argv[0] is its path).
Outcome run_program(const std::vector<std::string>& argv, const std::string& cwd = "");

}  // namespace campaign_test

#endif

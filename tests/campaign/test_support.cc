/*
 * Sets up campaign tests and gathers what they leave behind. Sweep tests pass a spec and options
 * built here to run_sweep, then count worker invocations through read_lines. Tests of whole
 * programs use run_program and judge its status and captured output.
 */
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "campaign/process_pool.h"

namespace fs = std::filesystem;

namespace campaign_test {

std::string fresh_dir(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // Parameterized test names contain slashes, which would otherwise nest directories.
    for (char& c : test)
        if (c == '/') c = '_';
    // The process id keeps concurrent test processes apart; a second call with the same name in
    // one test empties the first call's directory.
    fs::path dir = fs::path(::testing::TempDir()) / ("cellsim-campaign-" + std::to_string(getpid())) / test / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

cellsim::campaign::CampaignSpec fake_spec(const std::vector<std::string>& vary, int64_t reps, uint64_t base_seed) {
    cellsim::campaign::CampaignArgs a;
    a.scenario = std::string(CELLSIM_TEST_FIXTURES) + "/tarq_tiny.toml";
    a.vary = vary;
    a.reps = reps;
    a.base_seed = base_seed;
    return cellsim::campaign::resolve_campaign(a);
}

cellsim::campaign::SweepOptions fake_options(int jobs) {
    cellsim::campaign::SweepOptions o;
    o.jobs = jobs;
    o.worker_program = CELLSIM_FAKE_WORKER;
    o.progress = false;
    return o;
}

std::vector<std::string> read_lines(const std::string& path) {
    // A file that is missing yields no lines, so a log no worker wrote counts as zero invocations.
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Outcome run_program(const std::vector<std::string>& argv, const std::string& cwd) {
    std::string old;
    if (!cwd.empty()) {
        // The working directory belongs to the whole process, so other threads see the change
        // until it is restored.
        old = fs::current_path().string();
        fs::current_path(cwd);
    }
    Outcome o;
    cellsim::campaign::JobOutcome j = cellsim::campaign::run_command(argv, &o.out, &o.err);
    if (!cwd.empty()) fs::current_path(old);
    // Follows the shell's convention: exit 3 gives 3, death by signal 9 gives 137.
    o.status = j.kind == cellsim::campaign::JobOutcome::Kind::Exited     ? j.code
               : j.kind == cellsim::campaign::JobOutcome::Kind::Signaled ? 128 + j.code
                                                                         : -1;
    return o;
}

}  // namespace campaign_test

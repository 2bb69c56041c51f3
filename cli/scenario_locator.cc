/*
 * Settles which scenario file a subcommand works on, loads it and applies the overrides on top. A
 * given path skips the search; an empty one takes the first candidate that is a regular file.
 */
#include "scenario_locator.h"

#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "subcommand.h"

namespace cellsim::cli {

namespace fs = std::filesystem;

std::vector<std::string> default_scenario_candidates() {
    std::vector<std::string> out;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // An executable at /opt/c/bin/cellsim gives /opt/c/share/cellsim/scenarios/tarq.toml. If the
    // link cannot be read, only the source tree's path is offered.
    if (!ec)
        out.push_back(
            (exe.parent_path().parent_path() / "share/cellsim/scenarios/tarq.toml").lexically_normal().string());
    out.push_back((fs::path(CELLSIM_SOURCE_DIR) / "scenarios/tarq.toml").lexically_normal().string());
    return out;
}

std::string default_scenario_path() {
    auto candidates = default_scenario_candidates();
    for (const auto& c : candidates)
        if (fs::is_regular_file(c)) return c;
    std::string looked;
    for (const auto& c : candidates) looked += "\n  " + c;
    throw UsageError("no scenario given and the default scenario is not there; looked at:" + looked);
}

Scenario load_with_overrides(const std::string& path, const std::vector<std::string>& sets) {
    Scenario sc = load_scenario(path.empty() ? default_scenario_path() : path);
    for (const auto& s : sets) apply_override(sc, s);
    return sc;
}

}  // namespace cellsim::cli

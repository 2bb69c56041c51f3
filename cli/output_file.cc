/*
 * Chooses the path of a results database and makes its directory; the names come from path text
 * and existence checks, and only create_output_dir changes the disk.
 */
#include "output_file.h"

#include <filesystem>

#include <fmt/core.h>

#include "campaign/worker_command.h"
#include "subcommand.h"

namespace fs = std::filesystem;

namespace cellsim::cli {

std::string default_output(const std::string& scenario_path, const std::string& suffix) {
    // "runs/city.toml" with suffix "-seed1.db" gives "results/city-seed1.db".
    return (fs::path("results") / (fs::path(scenario_path).stem().string() + suffix)).string();
}

void create_output_dir(const std::string& out) {
    fs::path parent = fs::path(out).parent_path();
    if (parent.empty()) return;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw UsageError(fmt::format("--out {}: cannot create {}: {}", out, parent.string(), ec.message()));
}

}  // namespace cellsim::cli

namespace cellsim::cli {

std::string fresh_file_beside(const std::string& path) {
    namespace fs = std::filesystem;
    // A check that fails counts as not taken, so the search below cannot go on forever in an
    // unreadable directory.
    auto taken = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec) || fs::exists(campaign::campaign_dir(p.string()), ec);
    };
    fs::path p(path);
    if (!taken(p)) return path;
    for (int n = 2;; ++n) {
        // With "results/a.db" and "results/a-2.db" taken, n = 3 gives "results/a-3.db".
        fs::path candidate = p.parent_path() / (p.stem().string() + "-" + std::to_string(n) + p.extension().string());
        if (!taken(candidate)) return candidate.string();
    }
}

}  // namespace cellsim::cli

#include "output_file.h"

#include <filesystem>

#include <fmt/core.h>

#include "subcommand.h"

namespace fs = std::filesystem;

namespace cellsim::cli {

std::string default_output(const std::string& scenario_path, const std::string& suffix) {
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

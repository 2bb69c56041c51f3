/*
 * Finds out at run time whether the executable sits in an installed tree, and picks the shipped
 * scenarios from that tree or from the source tree.
 */
#include "cellsim/install_layout.h"

#include <filesystem>
#include <system_error>

namespace cellsim {

namespace fs = std::filesystem;

std::optional<std::string> install_prefix() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    // Drops the file name, then its directory: /opt/sim/bin/run gives /opt/sim.
    const fs::path prefix = exe.parent_path().parent_path();
    if (!fs::is_directory(prefix / "lib/cellsim/plugins", ec)) return std::nullopt;
    return prefix.string();
}

std::string shipped_scenario_dir() {
    if (const auto prefix = install_prefix()) return (fs::path(*prefix) / "share/cellsim/scenarios").string();
    return (fs::path(CELLSIM_SOURCE_DIR) / "scenarios").lexically_normal().string();
}

}  // namespace cellsim

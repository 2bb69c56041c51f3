/*
 * Shortens an absolute path by comparing its text with the working directory's, without resolving
 * symbolic links.
 */
#include "report/shown_path.h"

#include <filesystem>
#include <system_error>

namespace cellsim::report {

namespace fs = std::filesystem;

std::string shown_path(const std::string& path) {
    const fs::path p(path);
    if (!p.is_absolute()) return path;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) return path;
    const fs::path rel = p.lexically_normal().lexically_relative(here);
    // Compares the whole first component: from /a/c, /a/b gives ../b and is returned unchanged,
    // while /a/c/..x still shortens to ..x.
    if (rel.empty() || *rel.begin() == "..") return path;
    return rel.string();
}

}  // namespace cellsim::report

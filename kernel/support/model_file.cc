// Finding model files (data files, packet formats) by name.
#include <filesystem>
#include <fstream>

#include "support/support.h"

namespace cellsim::support {
namespace {

bool readable_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

}  // namespace

std::optional<std::string> find_model_file(const std::string& name, const std::vector<std::string>& dirs,
                                           std::vector<std::string>* looked) {
    if (name.empty()) return std::nullopt;
    auto attempt = [&](const std::string& path) -> bool {
        if (looked) looked->push_back(path);
        return readable_file(path);
    };
    // An absolute path is not searched. A relative one, with a directory
    // or not, is looked for in the model directories like a bare name, so
    // a scenario finds its files wherever cellsim starts.
    if (name.front() == '/') {
        if (attempt(name)) return name;
        return std::nullopt;
    }
    for (const auto& dir : dirs) {
        std::string path = dir.empty() ? name : (dir.back() == '/' ? dir + name : dir + "/" + name);
        if (attempt(path)) return path;
    }
    if (attempt(name)) return name;
    return std::nullopt;
}

}  // namespace cellsim::support

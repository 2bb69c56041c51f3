/*
 * Loads a model data file whole and splits it into entries. A file that is not found, does not
 * open or fails while being read gives nullopt in each case.
 */
#include "support/data_file.h"

#include <fstream>
#include <sstream>

#include "support/run_state.h"
#include "support/support.h"
#include "support/text_split.h"

namespace cellsim::support {

std::optional<std::vector<std::string>> read_data_file(const std::string& name) {
    auto path = find_model_file(name, run_model_dirs(), nullptr);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = content.str();
    std::vector<std::string> out;
    // Each entry becomes a string of its own, as `text` ends with this function.
    for (auto e : data_entries(text)) out.emplace_back(e);
    return out;
}

}  // namespace cellsim::support

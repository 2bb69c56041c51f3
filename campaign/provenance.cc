/*
 * Picks a stored run's provenance out of its attributes with a name test.
 */
#include "campaign/provenance.h"

namespace cellsim::campaign {

bool is_provenance_attr(const std::string& name) {
    // The prefixes end in a space: "library x" matches, a bare "library" does not.
    return name == "cellsim version" || name == "source revision" || name == "scenario" || name == "scenario hash" ||
           name.starts_with("library ") || name.starts_with("data file ");
}

std::vector<std::pair<std::string, std::string>> provenance_of(const StoredRun& r) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& a : r.attrs)
        if (is_provenance_attr(a.first)) out.push_back(a);
    return out;
}

}  // namespace cellsim::campaign

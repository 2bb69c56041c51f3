/*
 * Reduces a scenario text to the part that replications of one experiment share, so that two runs
 * can be compared as strings. identity_entries cuts the text into key and value pairs. The text
 * overload of replication_identity drops the seed and metric entries and writes the rest back in
 * order, and the StoredRun overload adds a line for each data file hash. entry_value_text turns
 * one entry's value back into plain text.
 */
#include "campaign/scenario_identity.h"

#include <map>

namespace cellsim::campaign {

std::vector<std::pair<std::string, std::string>> identity_entries(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        size_t eq = line.find(" = ");
        // Only the first " = " splits, so "a = b = c" gives the key "a" and the value "b = c".
        if (eq == std::string::npos) out.emplace_back(line, "");
        else out.emplace_back(line.substr(0, eq), line.substr(eq + 3));
    }
    return out;
}

std::string replication_identity(const std::string& scenario_text) {
    std::string out;
    for (const auto& [key, value] : identity_entries(scenario_text)) {
        if (key == "simulation.seed" || key.starts_with("metric ")) continue;
        out += value.empty() ? key + "\n" : key + " = " + value + "\n";
    }
    return out;
}

std::string replication_identity(const StoredRun& run) {
    const std::string text = run.attr("scenario");
    if (text.empty()) return {};
    // The data files the run read, as data_file_identity() writes them for
    // a run about to be made: "data file <name> = <SHA-256>", in name order.
    const std::string prefix = "data file hash ";
    // The map sorts by file name, so the order of the run's attributes cannot change the identity.
    std::map<std::string, std::string> files;
    for (const auto& [name, value] : run.attrs)
        if (name.str().starts_with(prefix)) files[name.str().substr(prefix.size())] = value;
    std::string out = replication_identity(text);
    for (const auto& [name, sha256] : files) out += "data file " + name + " = " + sha256 + "\n";
    return out;
}

std::string entry_value_text(const std::string& value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        char c = value[i];
        // The bound keeps a backslash just before the closing quote from taking that quote as its
        // escaped character.
        if (c == '\\' && i + 2 < value.size()) {
            c = value[++i];
            if (c == 'n') c = '\n';
        }
        out += c;
    }
    return out;
}

}  // namespace cellsim::campaign

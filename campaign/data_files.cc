/*
 * Recognises the data files that a scenario's text attributes name and turns them into record
 * entries. scenario_data_files runs data_file_of over each module attribute and merges the hits by
 * name. The two text builders then read that list, one for a run's attributes and one for its
 * identity.
 */
#include "campaign/data_files.h"

#include <map>
#include <string_view>

#include "campaign/content_hash.h"
#include "cellsim/simulation.h"

namespace cellsim::campaign {

namespace {

// The tokens of a distribution text, split at spaces, parentheses and
// commas with empty ones left out, as the models' loader splits it.
std::vector<std::string_view> tokens(std::string_view text) {
    constexpr std::string_view delimiters = " (,)";
    std::vector<std::string_view> out;
    size_t pos = 0;
    while ((pos = text.find_first_not_of(delimiters, pos)) != std::string_view::npos) {
        size_t end = text.find_first_of(delimiters, pos);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

}  // namespace

bool data_file_of(const std::string& text, const std::vector<std::string>& model_dirs, DataFile& out) {
    const std::vector<std::string_view> t = tokens(text);
    // Exactly two tokens are required: "scripted (gaps.txt)" splits into "scripted" and
    // "gaps.txt", while a third word makes the text no data file. out is left untouched on false.
    if (t.size() != 2 || t[0] != "scripted") return false;
    out = DataFile{std::string(t[1]), "", "", {}};
    if (auto path = find_model_file(out.name, model_dirs)) {
        out.path = *path;
        out.sha256 = file_sha256(*path);
    }
    return true;
}

std::vector<DataFile> scenario_data_files(const Scenario& sc) {
    std::map<std::string, DataFile> found;
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules)
            for (const Attribute& a : m.attributes) {
                const std::string* text = std::get_if<std::string>(&a.value);
                DataFile f;
                if (!text || !data_file_of(*text, sc.sim.model_dirs, f)) continue;
                const std::string name = f.name;
                // emplace keeps the file already stored under a repeated name, and used_at then
                // grows on that one entry. The key is copied beforehand because f is moved in the
                // same call.
                found.emplace(name, std::move(f)).first->second.used_at.push_back(n.name + "." + m.name + "." + a.name);
            }
    std::vector<DataFile> out;
    for (auto& [name, f] : found) out.push_back(std::move(f));
    return out;
}

std::vector<std::pair<std::string, std::string>> data_file_attrs(const std::vector<DataFile>& files) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const DataFile& f : files) {
        out.emplace_back("data file " + f.name, f.path.empty() ? "not found" : f.path);
        out.emplace_back("data file hash " + f.name, f.sha256.empty() ? "not found" : f.sha256);
    }
    return out;
}

// The path is left out, so moving a file with unchanged bytes keeps the identity the same.
std::string data_file_identity(const std::vector<DataFile>& files) {
    std::string out;
    for (const DataFile& f : files)
        out += "data file " + f.name + " = " + (f.sha256.empty() ? "not found" : f.sha256) + "\n";
    return out;
}

}  // namespace cellsim::campaign

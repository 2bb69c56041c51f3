/*
 * Builds the default database name of a run and guards an existing database against runs of
 * another scenario. The name comes from the assignments, reduced to one file-safe piece per path,
 * with a hash standing in when they grow too long. The guard rebuilds each completed row's
 * identity from what was stored and compares it with the new run's; the first mismatch throws.
 */
#include "run_destination.h"

#include <filesystem>
#include <map>

#include <fmt/core.h>

#include "campaign/content_hash.h"
#include "campaign/run_merger.h"
#include "campaign/scenario_identity.h"
#include "output_file.h"
#include "subcommand.h"

namespace cellsim::cli {

namespace {

// Letters, digits and . + - = as they are; every run of other characters
// one '_' (none at the ends).
std::string file_name_part(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '+' || c == '-' || c == '=';
        if (plain) out += c;
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    // "(1, 2)" gives "1_2": the bracket at the start adds nothing, comma and space share one '_',
    // and the last one is popped. Text without a plain character gives an empty string.
    return out;
}

constexpr size_t longest_label = 80;

}  // namespace

std::string run_default_output(const std::string& scenario_path, const std::vector<std::string>& assignments,
                               uint64_t seed, const std::string& identity) {
    // One piece per path, with the value the run got (the last one given).
    std::vector<std::pair<std::string, std::string>> pieces;
    // Index of each path in `pieces`: a repeated path keeps its first position but takes the later
    // value, so x.a=1, x.b=2, x.a=3 gives "-a=3-b=2".
    std::map<std::string, size_t> at;
    for (const std::string& a : assignments) {
        const size_t eq = a.find('=');
        if (eq == std::string::npos) continue;
        const std::string path = a.substr(0, eq);
        if (path == "simulation.seed") continue;
        // Without a dot, npos + 1 wraps to 0 and the whole path is the name.
        const std::string name = path.substr(path.find_last_of('.') + 1);
        const std::string piece = file_name_part(name) + "=" + file_name_part(a.substr(eq + 1));
        auto [it, inserted] = at.try_emplace(path, pieces.size());
        if (inserted) pieces.emplace_back(path, piece);
        else pieces[it->second].second = piece;
    }
    std::string label;
    for (const auto& [path, piece] : pieces) label += "-" + piece;
    // The leading '-' counts towards the limit, and the replacement is 13 characters long.
    if (label.size() > longest_label) label = "-" + campaign::sha256_hex(identity).substr(0, 12);
    return default_output(scenario_path, fmt::format("{}-seed{}.db", label, seed));
}

void check_same_scenario(const ResultsDb& db, const std::string& out, const std::string& identity) {
    for (const RunRow& row : db.list_runs()) {
        if (!row.record.complete) continue;  // in no statistic: a failed run's scenario may be mended
        const std::string stored = campaign::replication_identity(campaign::stored_run(row));
        if (stored.empty() || stored == identity) continue;
        throw UsageError(
            fmt::format("{} holds runs of another scenario (run id {}: {}): this run would be averaged with them as "
                        "one more replication. Give --new to start a fresh file beside it, or another --out",
                        out, row.run_id, campaign::identity_difference(stored, identity)));
    }
}

}  // namespace cellsim::cli

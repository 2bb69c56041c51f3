/*
 * Recovers what a run was made from, using the text stored with it. A recorded command is split
 * into words, its --set assignments are picked out, and rebuilt_scenario applies such assignments
 * to the scenario file. Failure to rebuild is reported as a reason, not an exception, so a report
 * can still be drawn.
 */
#include "report/report_inputs.h"

#include <cmath>
#include <exception>

#include <fmt/core.h>

#include "common/number_text.h"

namespace cellsim::report {

std::vector<std::string> shell_words(const std::string& command) {
    std::vector<std::string> words;
    std::string w;
    // Tells an empty quoted word from plain blanks: '' yields an empty word, two spaces yield
    // none. Adjacent pieces join, so a'b c'd is the one word "ab cd".
    bool in_word = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\'') {
            in_word = true;
            for (++i; i < command.size() && command[i] != '\''; ++i) w += command[i];
        } else if (c == '"') {
            in_word = true;
            for (++i; i < command.size() && command[i] != '"'; ++i) {
                if (command[i] == '\\' && i + 1 < command.size()) ++i;
                w += command[i];
            }
        } else if (c == '\\' && i + 1 < command.size()) {
            in_word = true;
            w += command[++i];
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) words.push_back(w);
            w.clear();
            in_word = false;
        } else {
            in_word = true;
            w += c;
        }
    }
    if (in_word) words.push_back(w);
    return words;
}

std::vector<std::string> command_overrides(const std::string& command) {
    const std::vector<std::string> words = shell_words(command);
    std::vector<std::string> out;
    for (size_t i = 0; i < words.size(); ++i) {
        // Consumes the value too, so it is not examined as an option itself; a final --set without
        // a value is dropped.
        if (words[i] == "--set" && i + 1 < words.size()) out.push_back(words[++i]);
        else if (words[i].rfind("--set=", 0) == 0) out.push_back(words[i].substr(6));
    }
    return out;
}

std::optional<Scenario> rebuilt_scenario(const std::string& path, const std::vector<std::string>& assignments,
                                         std::string& why) {
    try {
        Scenario sc = load_scenario(path);
        for (const std::string& a : assignments) apply_override(sc, a);
        // Comes after the overrides, so that expressions are worked out from the overridden
        // values.
        resolve_expressions(sc);
        return sc;
    } catch (const std::exception& e) {
        why = fmt::format("the scenario {} cannot be rebuilt: {}", path, e.what());
        return std::nullopt;
    }
}

bool is_provenance(const std::string& a) {
    static const char* const names[] = {
        "cellsim version", "source revision", "scenario hash",    "campaign scenario hash", "host",
        "duration",        "library",         "neighbour seeding"};
    for (const char* n : names)
        if (a == n) return true;
    // These two are prefixes because the rest of the attribute name varies.
    return a.rfind("library hash ", 0) == 0 || a.rfind("data file hash ", 0) == 0;
}

std::string number_text(double v) { return cellsim::number_text(v, 6); }

}  // namespace cellsim::report

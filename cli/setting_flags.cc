/*
 * Turns table settings into command-line flags and hands back the values given. add_to must run
 * before parsing, because the parser writes into `given_`; afterwards a caller takes the values
 * either as assignments or through apply, straight into a scenario. Values stay text until then.
 */
#include "setting_flags.h"

#include <stdexcept>

#include <fmt/core.h>

#include "cellsim/settings.h"

namespace cellsim::cli {

namespace {

// The value's name in --help.
std::string value_name(const SettingDecl& d) {
    if (d.type == "integer") return "N";
    if (d.type == "float or \"auto\"") return "T|auto";
    return "T";
}

}  // namespace

void SettingFlags::add_to(CLI::App& app, std::initializer_list<std::string_view> keys, const std::string& help_suffix) {
    for (std::string_view key : keys) {
        const SettingDecl* d = find_setting(key);
        // A key without a flag is a mistake in the calling code, not in the user's input, hence
        // logic_error.
        if (!d || d->flag.empty()) throw std::logic_error(fmt::format("setting '{}' has no flag", key));
        // The parser keeps this reference until it parses. Map nodes do not move when later keys
        // are added, but this object must stay in place.
        std::optional<std::string>& into = given_[std::string(key)];
        // The text as given: CLI11 would wrap "-3" or clamp 2^64 silently.
        app.add_option(
               std::string(d->flag), into,
               fmt::format("{}{} (same as --set simulation.{}={})", d->help, help_suffix, d->key, value_name(*d)))
            ->type_name(value_name(*d));
    }
}

std::vector<std::string> SettingFlags::assignments() const {
    std::vector<std::string> out;
    for (const SettingDecl& d : simulation_settings())
        if (auto it = given_.find(d.key); it != given_.end() && it->second)
            out.push_back(fmt::format("simulation.{}={}", d.key, *it->second));
    return out;
}

void SettingFlags::apply(Scenario& sc) const {
    for (const SettingDecl& d : simulation_settings()) {
        auto it = given_.find(d.key);
        // A declared flag that was not given has an entry holding no value, so both tests are
        // needed.
        if (it == given_.end() || !it->second) continue;
        SettingInput in;
        in.value = Value{*it->second};
        in.text = true;
        in.origin = fmt::format("{} {}", d.flag, *it->second);
        in.pos = SourcePos{sc.path, 0, 0};
        try {
            set_setting(sc, d.key, in);
        } catch (const ScenarioError& e) {
            throw ScenarioError(fmt::format("{}: {}", d.flag, e.what()));
        }
    }
}

}  // namespace cellsim::cli

// The [simulation] settings a command offers as flags (--duration, --seed,
// --warmup), declared from the settings table (cellsim/settings.h): a
// flag's help is its setting's, and its value is judged as the file and
// --set judge it.
#ifndef CELLSIM_CLI_SETTING_FLAGS_H
#define CELLSIM_CLI_SETTING_FLAGS_H

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cellsim/scenario.h"

namespace cellsim::cli {

class SettingFlags {
public:
    // Adds the flags of these settings (each must have a flag in the table).
    void add_to(CLI::App& app, std::initializer_list<std::string_view> keys, const std::string& help_suffix = "");

    // The flags given, as --set assignments ("simulation.warmup=200"), in
    // the table's order.
    std::vector<std::string> assignments() const;

    // Sets the flags given into the scenario. A bad value: ScenarioError
    // "--duration: 'duration' must be ...".
    void apply(Scenario& sc) const;

private:
    std::map<std::string, std::optional<std::string>, std::less<>> given_;  // by setting key
};

}  // namespace cellsim::cli

#endif

// The [simulation] settings, declared once.
//
// The scenario file's reader, --set (and [campaign.vary]), the commands'
// flags (--duration, --seed, --warmup), the run's identity text and the
// guide's reference all take a setting's type, range, default and help
// from this table, so every path judges a value the same way. The checks
// between settings (a warm-up shorter than the duration, ...) are
// check_settings, run once all sources are applied.
#ifndef CELLSIM_SETTINGS_H
#define CELLSIM_SETTINGS_H

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/api/kernel_export.h"
#include "cellsim/scenario.h"

namespace cellsim {

struct SettingDecl {
    std::string_view key;           // the [simulation] key; simulation.<key> in --set paths
    std::string_view type;          // as the reference names it: "float", "integer", "list of strings", ...
    std::string_view expected;      // what a value must be, in the words of every error about it
    std::string_view default_text;  // "required", or what a scenario without the key gets
    bool identity;                  // written into the run's "scenario" text, so it enters the scenario hash
    std::string_view flag;          // the flag of `cellsim run` that sets it ("" without)
    std::string_view help;          // one line: --help and the reference
};

// In the order of the run's identity text.
CELLSIM_EXPORT const std::vector<SettingDecl>& simulation_settings();
CELLSIM_EXPORT const SettingDecl* find_setting(std::string_view key);

// A value for a setting. `text`: the words of a command line (--set, a
// flag, a campaign value), read as the setting's type ("100" is a number,
// "a,b" a list); otherwise a typed value of the file ("100" is a string
// and no number) or the file's array of strings.
struct SettingInput {
    std::variant<Value, std::vector<std::string>> value;
    bool text = false;
    std::string origin;  // where it was given, for messages: "file:line:column", "--set simulation.warmup=200"
    SourcePos pos;       // the file position, where there is one (model directories are resolved from it)
};

// Judges the value by the table and sets it into sc.sim (model_dirs is
// resolved against the scenario's directory; the caller reloads the packet
// format files). A bad value throws ScenarioError reading "'KEY' must be
// EXPECTED, got FOUND"; the caller puts where before it.
CELLSIM_EXPORT void set_setting(Scenario& sc, std::string_view key, const SettingInput& in);

// The checks between settings, once every source is applied (the file,
// --set, the flags, a campaign point): a numeric warm-up shorter than the
// duration, "auto" only with a series to find it in. Throws ScenarioError
// naming both settings, their values and where each was given.
CELLSIM_EXPORT void check_settings(const Scenario& sc);

// The "simulation.<key>" entries of the run's identity text, in table order.
CELLSIM_EXPORT std::vector<std::pair<std::string, std::string>> settings_entries(const Scenario& sc);

}  // namespace cellsim

#endif

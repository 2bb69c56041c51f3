// The table of [simulation] settings (cellsim/settings.h): each row's
// declaration, how a value is judged and set, and its identity text.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "common/number_text.h"

#include "cellsim/nearest_names.h"
#include "cellsim/settings.h"
#include "scenario/sections.h"
#include "scenario/value_text.h"

namespace cellsim {

using namespace scenario_detail;

namespace {

// A value the row's `expected` words refuse.
struct Refused {};

// Reads an integer, a float, or text that parses as a float. The string case needs in.text, so a
// quoted "5" in the file is not a number while 5 typed on a command line is. Lists, booleans and
// other strings give nullopt, which seconds turns into a refusal.
std::optional<double> number_of(const SettingInput& in) {
    const Value* v = std::get_if<Value>(&in.value);
    if (!v) return std::nullopt;
    if (auto i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(v)) return *d;
    if (auto s = std::get_if<std::string>(v); s && in.text)
        if (auto parsed = parse_as(*s, Value{0.0})) return std::get<double>(*parsed);
    return std::nullopt;
}

// Null for a list or a non-string value. It does not look at in.text, so a caller that must tell a
// quoted file string from command-line text checks that itself. The pointer refers into `in`.
const std::string* string_of(const SettingInput& in) {
    const Value* v = std::get_if<Value>(&in.value);
    return v ? std::get_if<std::string>(v) : nullptr;
}

// A list: the file's array, or text split at its commas.
std::vector<std::string> list_of(const SettingInput& in) {
    if (auto l = std::get_if<std::vector<std::string>>(&in.value)) return *l;
    const std::string* s = string_of(in);
    // A quoted string from the file is not split: a list setting there has to be an array.
    if (!s || !in.text) throw Refused{};
    std::vector<std::string> out;
    // Without this, the loop below would turn empty text into a list holding one empty item.
    if (s->empty()) return out;
    size_t start = 0;
    // The bound includes s->size() so that a trailing comma yields a last empty item: "a,b," has
    // size 4, the third pass starts at 4 and adds "". Callers can then refuse the empty item
    // instead of never seeing it.
    while (start <= s->size()) {
        size_t comma = s->find(',', start);
        if (comma == std::string::npos) comma = s->size();
        std::string item = s->substr(start, comma - start);
        // Only spaces around an item are dropped, so "a , b" gives "a" and "b"; an item of nothing
        // but spaces becomes empty.
        auto b = item.find_first_not_of(' ');
        auto e = item.find_last_not_of(' ');
        out.push_back(b == std::string::npos ? "" : item.substr(b, e - b + 1));
        start = comma + 1;
    }
    return out;
}

// The finite check matters because parse_as accepts inf and nan as float text. Zero passes only
// where the setting gives it a meaning, such as no warm-up or no series.
double seconds(const SettingInput& in, bool zero_allowed) {
    auto d = number_of(in);
    if (!d || !std::isfinite(*d) || *d < 0 || (*d == 0 && !zero_allowed)) throw Refused{};
    return *d;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// Assigns only after every item has passed, so a refused list such as "a,,b" leaves the earlier
// libraries in place.
void set_libraries(Scenario& sc, const SettingInput& in) {
    std::vector<std::string> libs = list_of(in);
    if (libs.empty()) throw Refused{};
    for (const std::string& l : libs)
        if (l.empty()) throw Refused{};
    sc.sim.libraries = libs;
}

void set_duration(Scenario& sc, const SettingInput& in) { sc.sim.duration = seconds(in, false); }

void set_seed(Scenario& sc, const SettingInput& in) {
    const Value* v = std::get_if<Value>(&in.value);
    if (!v) throw Refused{};
    // An integer value is signed 64-bit, so seeds above 9223372036854775807 have to arrive as text
    // and take the path below.
    if (auto i = std::get_if<int64_t>(v)) {
        if (*i < 0) throw Refused{};
        sc.sim.seed = static_cast<uint64_t>(*i);
        return;
    }
    // The whole range of the run's seed, written in full: 2^64 - 1 is no
    // TOML integer, and nothing wraps or clamps.
    const std::string* s = std::get_if<std::string>(v);
    if (!s || !in.text || s->empty()) throw Refused{};
    uint64_t seed = 0;
    const char* end = s->data() + s->size();
    // For an unsigned target from_chars takes no sign or leading space and reports overflow in ec.
    // Comparing `at` with the end refuses text that is only partly a number: "1e3" stops at the
    // 'e', and 18446744073709551616 fails as out of range.
    const auto [at, ec] = std::from_chars(s->data(), end, seed);
    if (ec != std::errc() || at != end) throw Refused{};
    sc.sim.seed = seed;
}

// Needs sc.dir set beforehand, since relative entries are resolved against it. The resolved list
// starts with that directory even when the given list is empty.
void set_model_dirs(Scenario& sc, const SettingInput& in) {
    sc.sim.model_dirs = resolve_model_dirs(list_of(in), sc.dir, in.pos);
}

void set_neighbour_seeding(Scenario& sc, const SettingInput& in) {
    const std::string* s = string_of(in);
    if (!s || (*s != "run" && *s != "clock")) throw Refused{};
    sc.sim.clock_seeding = *s == "clock";
}

// The number and the flag are always set together, so a later value fully replaces an earlier one:
// a number after "auto" clears the flag, and "auto" after a number resets it to 0, which keeps the
// duration comparison in check_settings from applying.
void set_warmup(Scenario& sc, const SettingInput& in) {
    if (const std::string* s = string_of(in); s && *s == "auto") {
        sc.sim.warmup = 0;
        sc.sim.warmup_auto = true;
        return;
    }
    sc.sim.warmup = seconds(in, true);
    sc.sim.warmup_auto = false;
}

void set_series_interval(Scenario& sc, const SettingInput& in) { sc.sim.series_interval = seconds(in, true); }

std::string libraries_text(const Scenario& sc) { return joined(sc.sim.libraries); }
std::string duration_text(const Scenario& sc) { return value_to_string(Value{sc.sim.duration}); }
// Written from the unsigned seed directly, because the upper half of its range does not fit the
// signed integer of a Value.
std::string seed_text(const Scenario& sc) { return std::to_string(sc.sim.seed); }
// Relative to the scenario's directory where they lie in it, so a study
// moved elsewhere whole reads as the same scenario.
std::string model_dirs_text(const Scenario& sc) {
    std::vector<std::string> dirs;
    for (const std::string& d : sc.sim.model_dirs) {
        // Works on the path text alone, without touching the disk or following links. With the
        // scenario in /s/a, /s/a/lib becomes "lib", while /s/b becomes "../b" and is therefore
        // written in full.
        std::filesystem::path rel = std::filesystem::path(d).lexically_relative(sc.dir);
        // The empty test must come before *rel.begin(): an empty result means no relative path
        // exists, and it has no first component to read.
        bool inside = !sc.dir.empty() && !rel.empty() && *rel.begin() != "..";
        dirs.push_back(inside ? rel.string() : d);
    }
    return joined(dirs);
}
std::string neighbour_seeding_text(const Scenario& sc) { return sc.sim.clock_seeding ? "clock" : "run"; }
// Writes "auto" rather than the stored 0, so a detected warm-up and no warm-up give different
// identity texts.
std::string warmup_text(const Scenario& sc) {
    return sc.sim.warmup_auto ? std::string("auto") : value_to_string(Value{sc.sim.warmup});
}
std::string series_interval_text(const Scenario& sc) { return value_to_string(Value{sc.sim.series_interval}); }

// One setting: set_setting calls `set` to judge and store a value, and settings_entries calls
// `text` to write it back. A new setting needs all three parts here, and `expected` has to match
// what `set` refuses, because the error message quotes it.
struct Row {
    SettingDecl decl;
    void (*set)(Scenario&, const SettingInput&);  // throws Refused
    std::string (*text)(const Scenario&);
};

// The order is the identity text's: changing it changes every scenario hash.
const std::vector<Row>& rows() {
    // Built once and never changed, so the Row and SettingDecl pointers handed out by find_row and
    // find_setting stay valid. A type text starting with "list" also has an effect: set_setting
    // tests for it to show refused text as separate items.
    static const std::vector<Row> r = {
        {{"libraries", "list of strings (comma-separated in --set)", "a list of model library names, at least one",
          "required", true, "", "the model libraries to load, by name (no directory)"},
         set_libraries,
         libraries_text},
        {{"duration", "float", "a positive number of simulated seconds", "required", true, "--duration",
          "simulated seconds the run lasts"},
         set_duration,
         duration_text},
        {{"seed", "integer", "a whole number from 0 to 18446744073709551615", "1", true, "--seed",
          "the run's seed: the kernel's random numbers and the models' draws"},
         set_seed,
         seed_text},
        {{"model_dirs", "list of strings (comma-separated in --set)", "a list of directories",
          "none (the scenario's directory only)", true, "",
          "more directories for packet formats, data files and plug-ins, relative to the scenario's directory"},
         set_model_dirs,
         model_dirs_text},
        {{"neighbour_seeding", "string", "\"run\" or \"clock\"", "\"run\"", true, "",
          "\"run\": the neighbour choice seeded from the seed; \"clock\": from the processor time (not "
          "reproducible)"},
         set_neighbour_seeding,
         neighbour_seeding_text},
        {{"warmup", "float or \"auto\"", "simulated seconds (0 or more), or \"auto\"",
          "0 (the window is the whole run)", true, "--warmup",
          "the statistics window from this time to the end, shorter than the duration; \"auto\": the detected "
          "start-up transient (needs series_interval)"},
         set_warmup,
         warmup_text},
        {{"series_interval", "float", "simulated seconds (0 or more; 0: no series)", "0 (no series)", true, "",
          "sample the counters every this many simulated seconds"},
         set_series_interval,
         series_interval_text},
    };
    return r;
}

const Row* find_row(std::string_view key) {
    for (const Row& r : rows())
        if (r.decl.key == key) return &r;
    return nullptr;
}

// What was given, as errors show it, the same from the file and from a
// command line: a number as a number, other text as a string.
std::string found(const SettingInput& in, bool list) {
    // Both sources of a list end up here: the file's array, shown as a list even for a scalar
    // setting, and command-line text for a list setting. Text "a,,b" reads as the list "a", "",
    // "b", which makes the empty item visible.
    std::optional<std::vector<std::string>> items;
    if (auto l = std::get_if<std::vector<std::string>>(&in.value)) items = *l;
    else if (list && in.text) items = list_of(in);
    if (items) return items->empty() ? "an empty list" : fmt::format("the list \"{}\"", fmt::join(*items, "\", \""));
    // A list has returned by now, so the input holds a Value. Text 5 is shown bare and text abc as
    // string "abc"; a quoted "5" from the file stays string "5", which explains why it was refused
    // as a number.
    const Value& v = std::get<Value>(in.value);
    if (auto s = std::get_if<std::string>(&v))
        return in.text && parse_as(*s, Value{0.0}) ? *s : fmt::format("string \"{}\"", *s);
    if (auto d = std::get_if<double>(&v)) return number_text(*d);
    if (auto b = std::get_if<bool>(&v)) return fmt::format("boolean {}", *b ? "true" : "false");
    return value_to_string(v);
}

// Looks up the origin that set_setting recorded; a key with no record still has its default.
std::string where(const Scenario& sc, std::string_view key) {
    auto it = sc.sim.given_at.find(key);
    return it == sc.sim.given_at.end() ? std::string("the default") : it->second;
}

}  // namespace

const std::vector<SettingDecl>& simulation_settings() {
    static const std::vector<SettingDecl> decls = [] {
        std::vector<SettingDecl> out;
        for (const Row& r : rows()) out.push_back(r.decl);
        return out;
    }();
    return decls;
}

const SettingDecl* find_setting(std::string_view key) {
    const Row* r = find_row(key);
    return r ? &r->decl : nullptr;
}

// Finds the row, lets its setter judge the value, and turns Refused into a ScenarioError built
// from the row's words. Other exceptions from a setter pass through unchanged.
void set_setting(Scenario& sc, std::string_view key, const SettingInput& in) {
    const Row* r = find_row(key);
    if (!r) {
        std::vector<std::string> keys;
        for (const Row& row : rows()) keys.emplace_back(row.decl.key);
        const std::string near = nearest_names(std::string(key), keys);
        throw ScenarioError(fmt::format("unknown simulation setting '{}' (settings: {}){}", key, quoted_names(keys),
                                        near.empty() ? "" : "; did you mean " + near + "?"));
    }
    try {
        r->set(sc, in);
    } catch (const Refused&) {
        throw ScenarioError(
            fmt::format("'{}' must be {}, got {}", key, r->decl.expected, found(in, r->decl.type.starts_with("list"))));
    }
    // Comes after the setter, so a refused value does not replace the origin of the one still in
    // force.
    sc.sim.given_at[std::string(key)] = in.origin;
}

// Judges settings against each other, which no single setter can do because they may arrive in any
// order. Call it once all values are in. A warm-up equal to the duration is refused too, as it
// would leave an empty window.
void check_settings(const Scenario& sc) {
    const Settings& s = sc.sim;
    // Each message starts where the warm-up was given: the setting judged.
    if (s.warmup > 0 && !(s.warmup < s.duration))
        throw ScenarioError(fmt::format(
            "{}: [simulation]: 'warmup' ({} s) must be shorter than 'duration' ({} s, {}): the statistics window "
            "runs from the warm-up to the end of the run; give a shorter warm-up (--warmup 0: none) or a longer "
            "duration",
            where(sc, "warmup"), number_text(s.warmup), number_text(s.duration), where(sc, "duration")));
    if (s.warmup_auto && !(s.series_interval > 0))
        throw ScenarioError(fmt::format(
            "{}: [simulation]: 'warmup' = \"auto\" finds the warm-up in the sampled series, and 'series_interval' "
            "is {} ({}): give a series_interval above 0",
            where(sc, "warmup"), number_text(s.series_interval), where(sc, "series_interval")));
}

// Reads the scenario's current values, so defaults appear as well as given settings. Rows whose
// `identity` is false are left out.
std::vector<std::pair<std::string, std::string>> settings_entries(const Scenario& sc) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Row& r : rows())
        if (r.decl.identity) out.emplace_back("simulation." + std::string(r.decl.key), r.text(sc));
    return out;
}

}  // namespace cellsim

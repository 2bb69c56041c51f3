/*
 * Builds the JSON object for one run by appending formatted text to a string, without a JSON
 * library. run_json writes the run's own values first, then the lists of scalars, derived metrics
 * and statistics, and the errors last. Strings pass through json_string and floating-point values
 * through json_number, so quoting and non-finite values are dealt with in one place each. The
 * result is returned, and the caller prints it.
 */
#include "run_json.h"

#include <cmath>

#include <fmt/core.h>

#include "common/json_text.h"

namespace cellsim::cli {

namespace {

// JSON has no such numbers: the strings "nan", "inf", "-inf" stand for them.
std::string json_number(double v) { return cellsim::json_number(v, JsonNonFinite::strings); }

// The separator goes before each item but the first, so an empty list gives "[]" and two items
// give one comma.
std::string string_array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + json_string(items[i]);
    return out + "]";
}

}  // namespace

std::string run_json(const Scenario& sc, const RunResults& r, const std::string& database,
                     const std::vector<DerivedScalar>& derived) {
    std::string out = "{";
    out += fmt::format("\"scenario\": {}, \"seed\": {}, \"duration\": {}, \"database\": {},\n", json_string(sc.path),
                       sc.sim.seed, json_number(sc.sim.duration), json_string(database));
    out += fmt::format(" \"status\": {}, \"events\": {}, \"sim_time\": {}, \"wall_seconds\": {},\n",
                       json_string(run_status_name(r.status)), r.events, json_number(r.end_time),
                       json_number(r.wall_seconds));
    out += fmt::format(
        " \"process_errors\": {}, \"packets_created\": {}, \"packets_destroyed\": {}, \"packets_alive\": {},\n",
        r.process_errors, r.packets_created, r.packets_destroyed, string_array(r.packets_alive));
    out += " \"scalars\": [";
    for (size_t i = 0; i < r.scalars.size(); ++i) {
        const ScalarRecord& s = r.scalars[i];
        // Doubled braces are how fmt writes a literal brace. Kernel scalars are included without
        // condition and marked by "kernel", so a script can filter them itself.
        out += fmt::format("{}\n  {{\"module\": {}, \"name\": {}, \"value\": {}, \"kernel\": {}}}", i ? "," : "",
                           json_string(s.module), json_string(s.name), json_number(s.value), s.kernel);
    }
    out += "],\n \"metrics\": [";
    // The module of a derived metric is left out; its name alone identifies it here.
    for (size_t i = 0; i < derived.size(); ++i)
        out += fmt::format("{}\n  {{\"name\": {}, \"value\": {}}}", i ? "," : "", json_string(derived[i].name),
                           json_number(derived[i].value));
    out += "],\n \"statistics\": [";
    for (size_t i = 0; i < r.statistics.size(); ++i) {
        const StatisticRecord& s = r.statistics[i];
        out += fmt::format(
            "{}\n  {{\"module\": {}, \"name\": {}, \"count\": {}, \"mean\": {}, \"stddev\": {}, "
            "\"min\": {}, \"max\": {}, \"sum\": {}, \"time_weighted_mean\": {}}}",
            i ? "," : "", json_string(s.module), json_string(s.name), s.count, json_number(s.mean),
            json_number(s.stddev), json_number(s.min), json_number(s.max), json_number(s.sum),
            json_number(s.time_weighted_mean));
    }
    // The last doubled brace closes the object opened at the top. A run without errors gives an
    // empty list, so the key is present either way.
    out += fmt::format("],\n \"errors\": {}}}\n", string_array(r.error_lines));
    return out;
}

}  // namespace cellsim::cli

/*
 * Makes results from runs stored under an earlier naming read like current ones. A run qualifies
 * when it lacks whole-run names and its recorded scenario has a positive warm-up. For such runs
 * one function composes a note for the reader, and the read_earlier_windows overloads rename plain
 * kernel scalars to their " (window)" names in place, through the shared relabel.
 */
#include "campaign/earlier_names.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <tuple>

#include <fmt/format.h>

#include "common/number_text.h"

namespace cellsim::campaign {

// The first line with the key decides. A value that is not wholly a number, such as "100s", or not
// positive counts as no warm-up, as does a missing line.
double recorded_warmup(const StoredRun& r) {
    std::istringstream text(r.attr("scenario"));
    const std::string key = "simulation.warmup = ";
    for (std::string line; std::getline(text, line);)
        if (line.starts_with(key)) {
            const std::string value = line.substr(key.size());
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            return end != value.c_str() && *end == '\0' && v > 0 ? v : 0;
        }
    return 0;
}

// Without a warm-up the window is the whole run, so plain names mean the same either way.
bool plain_kernel_names_cover_window(const StoredRun& r) { return !r.whole_run_names && recorded_warmup(r) > 0; }

namespace {

// A single run's file numbers its run 0: its runId tells it.
std::string run_name(const StoredRun& r) {
    return r.run_number ? fmt::format("run {}", r.run_number) : fmt::format("run id {}", r.run_id);
}

}  // namespace

std::string earlier_window_note(const std::vector<StoredRun>& runs) {
    // Points into `runs`, which outlives this list.
    std::vector<const StoredRun*> earlier;
    for (const StoredRun& r : runs)
        if (plain_kernel_names_cover_window(r)) earlier.push_back(&r);
    if (earlier.empty()) return "";
    std::string which;
    if (earlier.size() == 1) {
        const StoredRun& r = *earlier.front();
        which = fmt::format(
            "{} was written by an earlier cellsim (results version 2 or older) with a warm-up of "
            "{} s: its",
            run_name(r), number_text(recorded_warmup(r), 6));
    } else {
        which = fmt::format("{} runs (", earlier.size());
        // Names ten runs at most: twelve give the first ten, then " ...)".
        for (size_t i = 0; i < earlier.size() && i < 10; ++i)
            which += fmt::format("{}{}", i ? ", " : "", run_name(*earlier[i]));
        which += earlier.size() > 10 ? " ...)" : ")";
        which += " were written by an earlier cellsim (results version 2 or older) with a warm-up: their";
    }
    return which +
           " kernel scalars and statistics under plain names (\"Input Stream 0.Packets Received (packets)\", the "
           "subqueue figures, the statistic summaries) cover the window from the warm-up on, not the whole run; "
           "they are read as their \" (window)\" values; the models' scalars and the metrics stored with them "
           "mean what they mean in runs of this release";
}

namespace {

// `earlier(row)`: the row is a scalar of a run to read so.
template <class Row, class Earlier>
void relabel(std::vector<Row>& scalars, Earlier earlier, int64_t (*run_of)(const Row&)) {
    // Collected in a pass of its own because a run's " (window)" row may come after the plain one.
    // The run is part of the key, so one run's row never displaces another's.
    std::set<std::tuple<int64_t, std::string, std::string>> windowed;
    // (name and module as std::string: a StoredScalar's are shared texts)
    for (const Row& s : scalars)
        if (const std::string& name = s.name; earlier(s) && name.ends_with(" (window)"))
            windowed.insert({run_of(s), s.module, name});
    std::vector<Row> out;
    out.reserve(scalars.size());
    for (Row& s : scalars) {
        const std::string& name = s.name;
        if (earlier(s) && s.kernel && !s.derived && s.module != "simulation" && !name.ends_with(" (window)")) {
            s.name = name + " (window)";
            // The run already holds a row of this name, so the renamed one is dropped rather than
            // stored twice.
            if (windowed.count({run_of(s), s.module, s.name})) continue;
        }
        // Rows keep their order. Names that end in " (window)" are left alone, so a second call
        // changes nothing.
        out.push_back(std::move(s));
    }
    scalars = std::move(out);
}

}  // namespace

void read_earlier_windows(std::vector<StoredScalar>& scalars, const std::vector<StoredRun>& runs) {
    std::set<int64_t> earlier;
    for (const StoredRun& r : runs)
        if (plain_kernel_names_cover_window(r)) earlier.insert(r.run_id);
    if (earlier.empty()) return;
    relabel(
        scalars, [&](const StoredScalar& s) { return earlier.count(s.run_id) > 0; },
        +[](const StoredScalar& s) { return s.run_id; });
}

void read_earlier_windows(std::vector<ScalarRow>& scalars, const StoredRun& run) {
    if (!plain_kernel_names_cover_window(run)) return;
    // All rows belong to the one run, so a constant serves as the run key.
    relabel(
        scalars, [](const ScalarRow&) { return true; }, +[](const ScalarRow&) { return int64_t{0}; });
}

}  // namespace cellsim::campaign

/*
 * Turns the results of one run into text: an aligned table of scalars, a one-line summary and the
 * full report that joins them. The report gathers the model's scalars and the derived metrics into
 * one list of rows, prints that as a table, then adds the summary, process errors and error lines.
 * Nothing is kept between calls, and the printing functions write to the stream the caller passes.
 */
#include "results_table.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "common/count_text.h"

#include "common/number_text.h"

namespace cellsim::cli {

std::string format_value(double v) { return number_text(v); }

void print_scalar_table(std::FILE* out, const std::vector<TableRow>& rows) {
    // The starting widths are those of the headings, so short names cannot make a column narrower
    // than its title.
    size_t wm = 6, wn = 4;  // "module", "name"
    for (const auto& r : rows) {
        wm = std::max(wm, r.module.size());
        wn = std::max(wn, r.name.size());
    }
    fmt::print(out, "{:<{}}  {:<{}}  {}\n", "module", wm, "name", wn, "value");
    for (const auto& r : rows) fmt::print(out, "{:<{}}  {:<{}}  {}\n", r.module, wm, r.name, wn, format_value(r.value));
}

std::string summary_line(const RunResults& r) {
    // The counts are unsigned, so the comparison comes first: 10 created and 7 destroyed give 3,
    // while 5 and 7 give 0 instead of wrapping to a huge number.
    uint64_t alive = r.packets_created >= r.packets_destroyed ? r.packets_created - r.packets_destroyed : 0;
    std::string s = fmt::format("{}: {}, sim time {} s, wall {:.2f} s, {} alive", run_status_name(r.status),
                                counted(r.events, "event"), format_value(r.end_time), r.wall_seconds,
                                counted(alive, "packet"));
    if (r.process_errors > 0) s += ", " + counted(r.process_errors, "process error");
    return s;
}

void print_run_report(std::FILE* out, const RunResults& r, bool all, const std::vector<DerivedScalar>& derived) {
    std::vector<TableRow> rows;
    for (const auto& s : r.scalars)
        if (all || !s.kernel) rows.push_back({s.module, s.name, s.value});
    for (const auto& d : derived) rows.push_back({d.module, d.name, d.value});
    // With no rows the table is left out, heading included, and the report starts at the summary
    // line.
    if (!rows.empty()) print_scalar_table(out, rows);
    fmt::print(out, "{}\n", summary_line(r));
    // A simulation error was printed as it happened and is one of the
    // error lines below: only process errors (with their function stacks)
    // are repeated in full.
    for (const auto& m : r.messages) {
        if (m.kind != "process error") continue;
        fmt::print(out, "{} at {} in {}:\n", m.kind, format_value(m.time), m.module);
        for (const auto& l : m.lines) fmt::print(out, "  {}\n", l);
    }
    for (const auto& l : r.error_lines) fmt::print(out, "{}\n", l);
    if (all)  // where the packets still alive are; long for queue models
        for (const auto& l : r.packets_alive) fmt::print(out, "  alive: {}\n", l);
}

}  // namespace cellsim::cli

// The page of one run: summary, scalars, the grid map from the kernel's
// per-subqueue figures, statistics, and the loss formula beside the run's
// blocking where the scenario determines it.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>

#include <fmt/core.h>

#include "analysis/derived_metrics.h"
#include "campaign/earlier_names.h"
#include "analysis/window_check.h"
#include "cellsim/results_db.h"
#include "report/campaign_report.h"
#include "report/chart_specs.h"
#include "report/hex_layout.h"
#include "report/html_page.h"
#include "report/report_inputs.h"
#include "report/scenario_theory.h"
#include "report/series_section.h"
#include "report/shown_path.h"
#include "report/vega_bundle.h"
#include "theory/admission_region.h"

namespace cellsim::report {

namespace {

// The kernel's figures of one subqueue (a cell).
struct CellFigures {
    double mean = NAN, peak = NAN, inserted = NAN, removed_at_once = NAN;
};

struct Grid {
    std::string module;
    int size = 0;
    std::map<int, CellFigures> cells;
    bool counts = false;  // admitted and refused calls recorded
    bool window = false;  // the figures of the window, from the warm-up on
};

// The controllers' largest grid: 16 x 16 cells.
constexpr int max_grid_cells = 16 * 16;

// The queue module with the most subqueue figures is the cell controller.
// The window's figures where the run has them (the steady state, without
// the start-up from empty cells), else the whole run's.
Grid grid_of(const std::vector<ScalarRow>& scalars, const std::optional<ScenarioTheory>& theory) {
    static const std::regex name(
        R"(Subqueue (\d+)\.(Mean Occupancy|Peak Occupancy|Packets Inserted|Packets Removed At Once) \(packets\)( \(window\))?)");
    bool window = false;
    for (const ScalarRow& s : scalars) {
        std::smatch m;
        window = window || (s.kernel && std::regex_match(s.name, m, name) && m[3].matched);
    }
    std::map<std::string, std::map<int, CellFigures>> by_module;
    for (const ScalarRow& s : scalars) {
        std::smatch m;
        if (!s.kernel || !std::regex_match(s.name, m, name) || m[3].matched != window) continue;
        // Subqueues past the largest grid are no cells (a file of another
        // program may hold any number).
        if (m[1].length() > 3 || std::stoi(m[1].str()) >= max_grid_cells) continue;
        CellFigures& f = by_module[s.module][std::stoi(m[1].str())];
        const std::string what = m[2].str();
        if (what == "Mean Occupancy") f.mean = s.value;
        else if (what == "Peak Occupancy") f.peak = s.value;
        else if (what == "Packets Inserted") f.inserted = s.value;
        else f.removed_at_once = s.value;
    }
    Grid g;
    g.window = window;
    for (auto& [module, cells] : by_module)
        if (cells.size() > g.cells.size()) {
            g.module = module;
            g.cells = cells;
        }
    if (g.cells.empty()) return g;
    if (theory && theory->queue_module == g.module && theory->grid_size > 0) {
        g.size = theory->grid_size;
    } else {  // the smallest square holding every cell that ever held a call
        const int last = g.cells.rbegin()->first;
        while (g.size * g.size <= last) ++g.size;
    }
    for (const auto& [cell, f] : g.cells) g.counts = g.counts || !std::isnan(f.inserted);
    return g;
}

std::string cell_tip(int cell, const CellFigures& f, bool counts) {
    std::string tip = fmt::format("cell {}: mean occupancy {}, peak {}", cell, number_text(f.mean),
                                  number_text(f.peak));
    if (counts)
        tip += fmt::format(", admitted {}, refused {}", number_text(f.inserted - f.removed_at_once),
                           number_text(f.removed_at_once));
    return tip;
}

std::string map_chart(HtmlPage& page, const Grid& g, const char* title, const char* legend, const char* scheme,
                      double CellFigures::*a, double CellFigures::*b = nullptr) {
    HexMap map;
    map.title = title;
    map.value_title = legend;
    map.scheme = scheme;
    map.labels = g.size <= 8;
    for (const GridPosition& p : hex_layout(g.size)) {
        HexCell h;
        h.x = p.x;
        h.y = p.y;
        h.cell = p.cell;
        h.wrapped = p.wrapped;
        const auto it = g.cells.find(p.cell);
        const CellFigures f = it == g.cells.end() ? CellFigures{0, 0, NAN, NAN} : it->second;
        h.value = b ? f.*a - f.*b : f.*a;
        h.tooltip = p.wrapped ? fmt::format("wraps around to cell {}", p.cell) : cell_tip(p.cell, f, g.counts);
        map.cells.push_back(h);
    }
    return page.chart(file_name(title), hex_map_spec(map),
                      fmt::format("{} x {} cells in their hexagonal layout (odd rows half a cell to the left); the "
                                  "faded cells around the edge are the wrapped neighbours, numbered with the cell "
                                  "they stand for.",
                                  g.size, g.size));
}

}  // namespace

std::string run_report(const std::string& db_path, int64_t run_id, const ReportOptions& options) {
    ResultsDb db(db_path, ResultsDb::Access::ReadOnly);
    const std::optional<RunRow> row = db.read_run(run_id);
    if (!row) throw std::runtime_error(fmt::format("{}: no run {}", db_path, run_id));
    const RunRecord& r = row->record;
    std::vector<ScalarRow> scalars = db.read_scalars(run_id);
    const campaign::StoredRun stored = campaign::stored_run(*row);
    campaign::read_earlier_windows(scalars, stored);

    std::vector<std::string> assignments = command_overrides(r.command);
    for (const auto& [k, v] : r.params) assignments.push_back(k + "=" + v);
    std::string why;
    const std::optional<Scenario> sc = rebuilt_scenario(r.scenario, assignments, why);
    std::optional<ScenarioTheory> theory;
    if (sc) {
        theory = scenario_theory(*sc);
        if (!theory->determined) why = theory->why_not;
    }

    HtmlPage page("cellsim report: " + db_path);
    page.add_html("<h1>" + html_escape(r.scenario.substr(r.scenario.find_last_of('/') + 1)) + "</h1>");
    page.add_html("<div class=\"sub\">run report, " + html_escape(db_path) +
                  (r.run_number ? fmt::format(", run {}", r.run_number) : std::string()) + "</div>");
    page.heading("Summary");
    std::string dl = "<dl class=\"summary\">";
    auto item = [&](const std::string& k, const std::string& v) {
        dl += "<dt>" + html_escape(k) + "</dt><dd>" + html_escape(v) + "</dd>";
    };
    item("scenario", shown_path(r.scenario));
    item("seed", std::to_string(r.seed));
    item("status", r.status + (r.complete ? "" : " (incomplete)"));
    item("wall clock", r.start_time + " .. " + r.end_time);
    for (const auto& [k, v] : r.params) item("parameter " + k, v);
    item("command", r.command);
    page.add_html(dl + "</dl>");
    dl = "<details><summary>Provenance</summary><dl class=\"summary\">";
    for (const auto& [k, v] : r.attrs)
        if (is_provenance(k)) item(k, v);
    page.add_html(dl + "</dl></details>");
    if (!r.stderr_text.empty()) page.add_html("<pre class=\"warn\">" + html_escape(r.stderr_text) + "</pre>");
    const std::vector<MessageRecord> messages = db.read_messages(run_id);
    if (!messages.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (const MessageRecord& m : messages) {
            std::string text;
            for (const std::string& l : m.lines) text += (text.empty() ? "" : "\n") + l;
            rows.push_back({number_text(m.time), m.kind, m.module, text});
        }
        page.add_html("<div class=\"warn\">" +
                      html_table({"time (s)", "kind", "module", "text"}, rows, 99, "Messages and warnings of the run") +
                      "</div>");
    }
    if (const std::string note = campaign::earlier_window_note({stored}); !note.empty())
        page.add_html("<p class=\"warn\">note: " + html_escape(note) + "</p>");
    const Window window = window_of(scalars);
    for (const std::string& w : window_warnings_of(window))
        page.add_html("<p class=\"warn\">warning: " + html_escape(w) + "</p>");
    for (const std::string& n :
         cellsim::analysis::window_notes(std::isnan(window.warmup) ? 0 : window.warmup, window.transient, window.share))
        page.paragraph("Note: " + n + ".");

    // Scalars of the models and derived metrics.
    std::vector<std::vector<std::string>> model, kernel;
    for (const ScalarRow& s : scalars) (s.kernel ? kernel : model).push_back({s.module, s.name, number_text(s.value)});
    page.heading("Scalars");
    page.add_html(html_table({"module", "scalar", "value"}, model, 2));

    if (theory && theory->determined) {
        // The run's figure is the scenario's declared metric, as stored with
        // the run: the report divides no raw scalars of its own.
        const TheoryMetrics declared = theory_metrics(*sc, *theory);
        std::vector<std::vector<std::string>> rows;
        for (const ScalarRow& s : scalars)
            if (s.derived && s.module == analysis::derived_module && declared.blocking.count(s.name))
                rows.push_back({"this run: " + s.name, number_text(s.value)});
        const theory::AdmitFunction admit = theory::open_admission_test(*theory::find_admission_test(theory->test), {},
                                                                        options.plugin_dir);
        const double predicted = theory_blocking(*theory, theory::region_limits(admit));
        rows.push_back({"theory", number_text(predicted)});
        page.heading("Theory", 3);
        page.add_html(html_table({"new-call blocking probability", "value"}, rows, 1));
        if (rows.size() == 1)
            page.paragraph(
                "The run has no declared metric that is the new-call blocking probability: declare one in "
                "[metrics], e.g. \"blocking probability\" = { events = \"{" +
                theory->queue_module + ":newcall_drop (window)}\", trials = \"{" + theory->queue_module +
                ":Input Stream 0.Packets Received (packets) (window)}\" }.");
        page.paragraph(fmt::format("Theory: {} at {:.6g} other-class and {:.6g} class-0 Erlangs per cell.",
                                   theory->method(), theory->loads.other, theory->loads.class0));
    } else if (!why.empty()) {
        page.paragraph("No theory: " + why + ".");
    }

    const Grid g = grid_of(scalars, theory);
    if (g.size > 0) {
        page.heading("The grid");
        const std::string span = !g.window ? " over the whole run"
                                 : std::isnan(window.warmup) || window.warmup == 0
                                     ? " over the whole run (the window, without a warm-up)"
                                     : fmt::format(" over the window, from the warm-up at {} s on",
                                                   number_text(window.warmup));
        page.paragraph("From the kernel's figures of each cell's subqueue in " + g.module + span +
                       ": the time-averaged number of calls in the cell and the most it held." +
                       (g.counts ? " Admitted and refused calls count new calls and handovers into the cell." : ""));
        page.add_html("<div class=\"pair\">" +
                      map_chart(page, g, "Mean occupancy per cell", "mean calls", "blues", &CellFigures::mean) +
                      map_chart(page, g, "Peak occupancy per cell", "peak calls", "oranges", &CellFigures::peak) +
                      "</div>");
        if (g.counts)
            page.add_html(
                "<div class=\"pair\">" +
                map_chart(page, g, "Refused calls per cell", "refused", "reds", &CellFigures::removed_at_once) +
                "</div>");
        std::vector<std::vector<std::string>> rows;
        for (int cell = 0; cell < g.size * g.size; ++cell) {
            const auto it = g.cells.find(cell);
            const CellFigures f = it == g.cells.end() ? CellFigures{0, 0, NAN, NAN} : it->second;
            std::vector<std::string> row = {std::to_string(cell), std::to_string(cell / g.size),
                                            std::to_string(cell % g.size), number_text(f.mean), number_text(f.peak)};
            if (g.counts) {
                row.push_back(number_text(f.inserted - f.removed_at_once));
                row.push_back(number_text(f.removed_at_once));
            }
            rows.push_back(row);
        }
        std::vector<std::string> header = {"cell", "row", "column", "mean occupancy", "peak occupancy"};
        if (g.counts) {
            header.push_back("admitted");
            header.push_back("refused");
        }
        page.add_html("<details><summary>Per-cell figures</summary>" + html_table(header, rows, 1) + "</details>");
    }

    run_series_section(page, db.read_vectors(run_id), window, theory ? theory->queue_module : g.module);

    const std::vector<StatisticRecord> stats = db.read_statistics(run_id);
    if (!stats.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (const StatisticRecord& s : stats)
            rows.push_back({s.module, s.name, number_text((double)s.count), number_text(s.mean), number_text(s.stddev),
                            number_text(s.min), number_text(s.max)});
        page.heading("Statistics");
        page.add_html(html_table({"module", "statistic", "count", "mean", "stddev", "min", "max"}, rows, 2));
    }
    if (!kernel.empty())
        page.add_html("<details><summary>Kernel scalars</summary>" +
                      html_table({"module", "scalar", "value"}, kernel, 2) + "</details>");
    if (options.charts) *options.charts = page.charts();
    return page.html(vega_script());
}

}  // namespace cellsim::report

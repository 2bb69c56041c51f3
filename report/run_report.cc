// The page of one run: summary, scalars with the run's batch-means
// intervals, the loss formula beside the run's blocking where the scenario
// determines it, the grid map (grid_section.cc), the time series and the
// replay of the cells (series_section.cc, replay_section.cc), statistics.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>

#include "analysis/derived_metrics.h"
#include "campaign/earlier_names.h"
#include "analysis/window_check.h"
#include "cellsim/results_db.h"
#include "report/batch_means_text.h"
#include "report/campaign_report.h"
#include "report/chart_specs.h"
#include "report/grid_section.h"
#include "report/html_page.h"
#include "report/replay_section.h"
#include "report/report_inputs.h"
#include "report/scenario_theory.h"
#include "report/series_section.h"
#include "report/shown_path.h"
#include "report/vega_bundle.h"
#include "theory/admission_region.h"

namespace cellsim::report {

namespace {

// The run's intervals by batch means, in the words and digits `cellsim run`
// prints them.
void batch_means_section(HtmlPage& page, const std::vector<VectorRecord>& vectors,
                         const std::vector<ScalarRow>& scalars) {
    // Finds a metric's stored value for batch_means_lines. Only derived scalars of the derived
    // module count, so a model scalar of the same name is not mistaken for it; NaN means no such
    // metric was stored.
    auto derived_value = [&](const std::string& name) {
        for (const ScalarRow& s : scalars)
            if (s.derived && s.module == analysis::derived_module && s.name == name) return s.value;
        return std::numeric_limits<double>::quiet_NaN();
    };
    const std::vector<BatchMeansLine> lines = batch_means_lines(vectors, derived_value);
    // Returning before the heading keeps an empty section off the page.
    if (lines.empty()) return;
    page.heading("Batch means", 3);
    page.paragraph(
        "The 95 % interval of each windowed metric from this one run: the window cut into equal batches, the "
        "metric in each, a Student-t interval over them (as cellsim run prints it).");
    std::string html = "<ul class=\"batch-means\">";
    for (const BatchMeansLine& l : lines)
        html += "<li data-metric=\"" + html_escape(l.metric) + "\">" + html_escape(l.text) + "</li>";
    html += "</ul>";
    // A second pass puts the warnings below the whole list, since a paragraph may not stand
    // between list items.
    for (const BatchMeansLine& l : lines)
        if (!l.warning.empty()) html += "<p class=\"warn\">warning: " + html_escape(l.warning) + "</p>";
    page.add_html(html);
}

}  // namespace

// Builds the page top to bottom from one stored run. The theory and the measuring window are
// worked out early because several later sections share them. A scenario that cannot be rebuilt
// costs only the theory, whereas an unknown run number throws.
std::string run_report(const std::string& db_path, int64_t run_id, const ReportOptions& options) {
    ResultsDb db(db_path, ResultsDb::Access::ReadOnly);
    const std::optional<RunRow> row = db.read_run(run_id);
    if (!row) throw std::runtime_error(fmt::format("{}: no run {}", db_path, run_id));
    const RunRecord& r = row->record;
    std::vector<ScalarRow> scalars = db.read_scalars(run_id);
    const campaign::StoredRun stored = campaign::stored_run(*row);
    // Changes scalars in place, so it must precede window_of and the sections that read them.
    campaign::read_earlier_windows(scalars, stored);

    // The command's overrides come first and the run's own parameters after them, so the
    // parameters are applied last by rebuilt_scenario.
    std::vector<std::string> assignments = command_overrides(r.command);
    for (const auto& [k, v] : r.params) assignments.push_back(k + "=" + v);
    // One reason serves two failures: rebuilt_scenario sets it when the file cannot be read, and
    // the theory's own reason replaces it when the scenario loads but is not determined. It is
    // printed where the theory would stand.
    std::string why;
    const std::optional<Scenario> sc = rebuilt_scenario(r.scenario, assignments, why);
    // May hold a value that is not determined. It is still passed to the grid, series and replay
    // sections, so having a theory is not enough to use its loads.
    std::optional<ScenarioTheory> theory;
    if (sc) {
        theory = scenario_theory(*sc);
        if (!theory->determined) why = theory->why_not;
    }

    HtmlPage page("cellsim report: " + db_path);
    // Without a slash find_last_of returns npos, and adding one wraps to 0, so the whole path is
    // the title. "runs/cell.toml" gives "cell.toml".
    page.add_html("<h1>" + html_escape(r.scenario.substr(r.scenario.find_last_of('/') + 1)) + "</h1>");
    page.add_html("<div class=\"sub\">run report, " + html_escape(db_path) +
                  (r.run_number ? fmt::format(", run {}", r.run_number) : std::string()) + "</div>");
    page.heading("Summary");
    std::string dl = "<dl class=\"summary\">";
    // Appends to dl by reference, which is why the provenance list below reuses the same variable:
    // item writes to whichever list dl holds at the time.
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
    // Escaped like the other stored text, because the run's error output may contain markup
    // characters; pre keeps its line breaks.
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
    // Taken from the scalars after the earlier windows were read in, and handed to the warnings,
    // the grid, the series and the replay, so they agree on one window.
    const Window window = window_of(scalars);
    for (const std::string& w : window_warnings_of(window))
        page.add_html("<p class=\"warn\">warning: " + html_escape(w) + "</p>");
    // An unknown warm-up is passed as 0, so that NaN does not enter the comparison with the
    // transient.
    for (const std::string& n :
         cellsim::analysis::window_notes(std::isnan(window.warmup) ? 0 : window.warmup, window.transient, window.share))
        page.paragraph("Note: " + n + ".");

    // Scalars of the models and derived metrics.
    std::vector<std::vector<std::string>> model, kernel;
    // The conditional picks the target list. Kernel rows are held back and appear folded at the
    // end of the page.
    for (const ScalarRow& s : scalars) (s.kernel ? kernel : model).push_back({s.module, s.name, number_text(s.value)});
    page.heading("Scalars");
    page.add_html(html_table({"module", "scalar", "value"}, model, 2));
    // Read once for the batch means, the series and the replay. The replay keeps pointers into it
    // while it draws, so it must not change in between.
    const std::vector<VectorRecord> vectors = db.read_vectors(run_id);
    batch_means_section(page, vectors, scalars);

    if (theory && theory->determined) {
        // The run's figure is the scenario's declared metric, as stored with
        // the run: the report divides no raw scalars of its own.
        const TheoryMetrics declared = theory_metrics(*sc, *theory);
        std::vector<std::vector<std::string>> rows;
        // Keeps only the derived metrics that theory_metrics recognises as new-call blocking;
        // there may be several, each with its own row.
        for (const ScalarRow& s : scalars)
            if (s.derived && s.module == analysis::derived_module && declared.blocking.count(s.name))
                rows.push_back({"this run: " + s.name, number_text(s.value)});
        // The prediction takes three steps: the scenario's admission test is opened from the
        // plug-in directory, region_limits derives the admission region from it, and
        // theory_blocking combines that region with the offered loads.
        const theory::AdmitFunction admit = theory::open_admission_test(*theory::find_admission_test(theory->test), {},
                                                                        options.plugin_dir);
        const double predicted = theory_blocking(*theory, theory::region_limits(admit));
        // Added after the run's own rows, so the theory stands last in the table and is there even
        // when the run has no matching metric.
        rows.push_back({"theory", number_text(predicted)});
        page.heading("Theory", 3);
        page.add_html(html_table({"new-call blocking probability", "value"}, rows, 1));
        // A single row is the theory's own, which means that no stored metric matched. The example
        // names this scenario's queue module, so it can be copied into the file.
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

    // The grid section must run before the series: it returns a queue module name, which the
    // series section uses when there is no theory to name one.
    const std::string queue = grid_section(page, scalars, theory, window);
    run_series_section(page, vectors, window, theory ? theory->queue_module : queue);
    replay_section(page, vectors, theory, window);

    const std::vector<StatisticRecord> stats = db.read_statistics(run_id);
    if (!stats.empty()) {
        std::vector<std::vector<std::string>> rows;
        // The count is an integer, and number_text takes a double, so large counts are shown to
        // six significant digits.
        for (const StatisticRecord& s : stats)
            rows.push_back({s.module, s.name, number_text((double)s.count), number_text(s.mean), number_text(s.stddev),
                            number_text(s.min), number_text(s.max)});
        page.heading("Statistics");
        page.add_html(html_table({"module", "statistic", "count", "mean", "stddev", "min", "max"}, rows, 2));
    }
    if (!kernel.empty())
        page.add_html("<details><summary>Kernel scalars</summary>" +
                      html_table({"module", "scalar", "value"}, kernel, 2) + "</details>");
    // The caller may leave charts null. The list is copied out only here, after the last section
    // that can add a chart.
    if (options.charts) *options.charts = page.charts();
    return page.html(vega_script());
}

}  // namespace cellsim::report

// cellsim results CAMPAIGN.db: per parameter point and scalar, the mean,
// the Student-t 95% confidence interval and the replication count; then the
// runs that failed, each with the command that reproduces it.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/count_text.h"
#include "common/number_text.h"

#include "analysis/derived_metrics.h"
#include "campaign/earlier_names.h"
#include "campaign/window_summary.h"
#include "campaign/provenance.h"
#include "campaign_input.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {

// One object holds the parsed options: setup binds each option to a field by reference and run
// reads the fields once parsing is over. It has to outlive the parse, which its static lifetime
// ensures.
struct {
    CampaignQuery query;
    bool failed = false;
    bool warnings = false;
    bool provenance = false;
    // run compares this with 0.95 exactly to decide whether the interval column can be left out,
    // so the default here and that test have to change together.
    double level = 0.95;
} opt;

void setup(CLI::App& app) {
    app.add_option("CAMPAIGN", opt.query.db, "campaign (or single-run) results database")->required();
    add_metric_options(app, opt.query);
    app.add_option("--where", opt.query.where, "show only the points where parameter PATH has VALUE; repeatable")
        ->type_name("PATH=VALUE")
        ->allow_extra_args(false);
    app.add_flag("--failed", opt.failed, "show the standard error of every failed run");
    app.add_flag("--provenance", opt.provenance,
                 "show what the runs were made from: cellsim's version and source revision, the model libraries "
                 "and their hashes, the scenario as run");
    app.add_flag("--warnings", opt.warnings, "show every message and warning of every run that reported some");
    add_level_option(app, opt.level);
    app.footer(exit_status_help);
}

std::string num(double v) { return number_text(v, 6); }

// Columns numeric_from .. numeric_to - 1 are numbers, aligned right.
void print_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                 size_t numeric_from, size_t numeric_to) {
    // Widths start from the headings and grow to the longest cell. A row may have fewer cells than
    // the header but not more, since width has one entry per heading.
    std::vector<size_t> width(header.size());
    for (size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
    for (const auto& r : rows)
        for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    // The cell and its column width are both format arguments: "0.3" in a numeric column of width
    // 5 becomes "  0.3". A last text cell is not padded, and trailing spaces are stripped, so an
    // empty last cell leaves no blanks at the end of the line.
    auto line = [&](const std::vector<std::string>& cells) {
        std::string s;
        for (size_t c = 0; c < cells.size(); ++c) {
            if (c) s += "  ";
            if (c >= numeric_from && c < numeric_to) s += fmt::format("{:>{}}", cells[c], width[c]);
            else if (c + 1 == cells.size()) s += cells[c];
            else s += fmt::format("{:<{}}", cells[c], width[c]);
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        fmt::print("{}\n", s);
    };
    line(header);
    // The two columns just before numeric_from are compared with the row above, so numeric_from
    // must be at least 2; less would wrap the unsigned index. Only neighbouring rows are compared:
    // the rows have to arrive already grouped by metric.
    for (size_t i = 0; i < rows.size(); ++i) {
        // A blank line between metrics keeps each one's points together.
        if (i > 0 && (rows[i][numeric_from - 1] != rows[i - 1][numeric_from - 1] ||
                      rows[i][numeric_from - 2] != rows[i - 1][numeric_from - 2]))
            fmt::print("\n");
        line(rows[i]);
    }
}

// Each different provenance once, with the runs that share it, then the
// scenario as the first run ran it (the others differ by their point and
// seed; every run's text and hash are in `export --provenance`).
void print_provenance(const campaign::CampaignTable& t) {
    // Each group pairs a list of names and values with the run numbers that share it. A linear
    // search keeps the groups in the order their first run appears.
    std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<int64_t>>> groups;
    for (const campaign::StoredRun& r : t.runs) {
        auto p = campaign::provenance_of(r);
        // These two entries vary with the point and seed, so leaving them in would split runs that
        // share everything else into separate groups.
        std::erase_if(p, [](const auto& a) { return a.first == "scenario" || a.first == "scenario hash"; });
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == p; });
        if (it == groups.end()) groups.push_back({p, {r.run_number}});
        else it->second.push_back(r.run_number);
    }
    fmt::print("\nprovenance:\n");
    for (const auto& [p, runs] : groups) {
        // Up to 20 run numbers are listed one by one; from 21 on only the first, the last and the
        // count appear. The range may have gaps, as runs in between can belong to another group,
        // which is why the count is given too.
        if (runs.size() > 20) fmt::print("  runs {} .. {} ({} runs):\n", runs.front(), runs.back(), runs.size());
        else fmt::print("  runs {}:\n", fmt::join(runs, " "));
        for (const auto& [name, value] : p) fmt::print("    {}: {}\n", name, value.empty() ? "(none)" : value);
    }
    // Runs without scenario text are skipped, and the first one that has it ends the function. The
    // closing message is reached only when no run had any.
    for (const campaign::StoredRun& r : t.runs) {
        std::string text = r.attr("scenario");
        if (text.empty()) continue;
        fmt::print("  scenario of run {} (SHA-256 {}):\n", r.run_number, r.attr("scenario hash"));
        size_t pos = 0;
        // Splits the text so that each line gets its own indent. For "a\nb" the first pass prints
        // "a" and moves pos to 2, the second finds no newline, prints "b" and stops. A final
        // newline puts pos at the end of the text, so no empty line follows.
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            fmt::print("    {}\n", text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        return;
    }
    fmt::print("  (the runs carry no scenario text: made by an older cellsim)\n");
}

int run() {
    CampaignInput in = load_campaign_input(opt.query);
    // A reference into in, which therefore has to stay alive until run returns.
    const campaign::CampaignTable& t = in.table;

    int64_t complete = 0, failed = 0;
    // The conditional yields the counter itself, not a copy, so the increment lands on complete or
    // failed. The two always add up to the number of runs.
    for (const campaign::StoredRun& r : t.runs) (r.complete ? complete : failed)++;
    std::string warned = t.warnings.empty() ? "" : fmt::format(", {} with warnings", t.warnings.size());
    fmt::print("{}: {} at {} ({} completed, {} failed{})\n", opt.query.db, counted(t.runs.size(), "run"),
               counted(t.points.size(), "parameter point"), complete, failed, warned);
    // The campaign's name and notes, as its latest run carries them.
    if (!t.runs.empty()) {
        const campaign::StoredRun& last = t.runs.back();
        if (std::string name = last.attr(campaign::attr_campaign); !name.empty())
            fmt::print("campaign {}{}\n", name,
                       last.attr(campaign::attr_campaign_notes).empty()
                           ? ""
                           : ": " + last.attr(campaign::attr_campaign_notes));
    }
    if (std::string note = campaign::scenario_split_note(t); !note.empty()) fmt::print("note: {}\n", note);
    if (const std::string note = campaign::earlier_window_note(t.runs); !note.empty()) fmt::print("note: {}\n", note);
    fmt::print("\n");

    std::vector<campaign::PointMetric> pms = campaign::point_metrics(t, opt.query.metrics, in.where, opt.level);
    // A probability's companion counts are shown only when asked for.
    std::erase_if(pms, [](const campaign::PointMetric& pm) {
        // All three conditions must hold: no metric was asked for by name, the module is the
        // derived one, and probability_of recognises the name. Removing these rows before the
        // method check below also keeps them from bringing in the interval column.
        return opt.query.metrics.empty() && pm.module == analysis::derived_module &&
               !campaign::probability_of(pm.name).empty();
    });
    std::vector<std::string> header = t.param_names;
    // The order here must match the order in which each row's cells are pushed below: parameters,
    // module, metric, then the five numbers.
    for (const char* h : {"module", "metric", "n", "mean", "ci_lo", "ci_hi", "+/-"}) header.push_back(h);
    // The interval column appears when some interval is not the plain
    // Student-t one (a bound, batch means, none), or at another level.
    bool plain = opt.level == 0.95;
    // One interval of another method is enough to add the column for every row. With no rows, the
    // level alone decides.
    for (const campaign::PointMetric& pm : pms) plain = plain && pm.method == "t";
    if (!plain) header.push_back(fmt::format("interval ({:g} %)", 100 * opt.level));
    // Skips the parameters, the module and the metric name. With 3 parameters those take columns 0
    // to 4, and the numbers start at column 5 with n.
    size_t numeric_from = t.param_names.size() + 2;
    std::vector<std::vector<std::string>> rows;
    for (const campaign::PointMetric& pm : pms) {
        std::vector<std::string> row;
        for (const std::string& p : t.param_names) row.push_back(t.param(pm.point, p));
        const analysis::Summary& s = pm.summary;
        for (std::string c :
             {pm.module, pm.name, std::to_string(s.n), num(s.mean), num(s.ci_lo), num(s.ci_hi), num(s.halfwidth)})
            row.push_back(std::move(c));
        // The cell is the method alone, or the method, a colon and its note. It is pushed under
        // the same condition as its heading, so rows and header stay equally long.
        if (!plain) row.push_back(pm.note.empty() ? pm.method : pm.method + ": " + pm.note);
        rows.push_back(std::move(row));
    }
    // The table reads by metric, the parameters ordering the points within
    // it; module and metric lead when there are no parameters.
    if (t.param_names.empty()) numeric_from = 2;
    // The end of the numeric range leaves out the interval column when there is one, because it
    // holds text. Without parameters the header has 7 cells, or 8 with that column, and the
    // numbers are columns 2 to 6 either way.
    print_table(header, rows, numeric_from, header.size() - (plain ? 0 : 1));
    for (const std::string& w : campaign::campaign_window_warnings(t)) fmt::print("\nwarning: {}\n", w);
    for (const std::string& n : campaign::campaign_window_notes(t)) fmt::print("\nnote: {}\n", n);

    if (opt.provenance) print_provenance(t);

    if (!t.warnings.empty()) {
        fmt::print("\nruns with warnings (completed ones are in the statistics; a --strict sweep fails them):\n");
        if (!opt.warnings) {
            for (const std::string& l : campaign::warning_summary(t.warnings)) fmt::print("  {}\n", l);
            fmt::print("  (--warnings shows them all)\n");
        } else {
            for (const campaign::RunMessages& r : t.warnings) {
                fmt::print("  run {}{}:\n", r.run_number, r.label.empty() ? "" : " (" + r.label + ")");
                for (const MessageRecord& m : r.messages) {
                    fmt::print("    {} at t={:.6f} in {}:", m.kind, m.time, m.module);
                    // The first line of a message continues its heading after a space; later lines
                    // go below it, indented further.
                    for (size_t i = 0; i < m.lines.size(); ++i) fmt::print("{}{}", i ? "\n      " : " ", m.lines[i]);
                    fmt::print("\n");
                }
            }
        }
    }

    if (failed > 0) {
        fmt::print("\nfailed runs (not in the statistics):\n");
        for (const campaign::StoredRun& r : t.runs) {
            if (r.complete) continue;
            std::string params;
            // Each parameter brings its own leading space, so the semicolon added below gives
            // "seed 7; a=1 b=2", and a run without parameters shows the seed alone.
            for (const campaign::ParamValue& p : r.params) params += fmt::format(" {}={}", p.path, p.value);
            fmt::print("  run {}{} (replication {}, seed {}{}): {}\n    {}\n", r.run_number,
                       r.label().empty() ? "" : " " + r.label(), r.replication, r.seed,
                       params.empty() ? "" : ";" + params, r.status, r.command);
            // The bar before each line sets a run's own output apart from the listing. A run that
            // wrote nothing to standard error adds no lines.
            if (opt.failed && !r.stderr_text.empty()) {
                std::string text = r.stderr_text;
                size_t pos = 0;
                while (pos < text.size()) {
                    size_t nl = text.find('\n', pos);
                    fmt::print("    | {}\n", text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
                    if (nl == std::string::npos) break;
                    pos = nl + 1;
                }
            }
        }
        if (!opt.failed) fmt::print("  (--failed shows their standard error)\n");
    }
    // Failed runs and warnings are reported in the text only; they do not change the exit status
    // of this command.
    return exit_ok;
}

// Constructing this object during static initialisation hands over the subcommand's name,
// description, setup and run.
const Registrar reg{{"results", "Show a campaign's means and confidence intervals per parameter point", setup, run}};

}  // namespace
}  // namespace cellsim::cli

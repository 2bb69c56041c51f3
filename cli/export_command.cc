// cellsim export CAMPAIGN.db: the campaign as a tidy long table in CSV or
// JSON, one row per run and metric (or per point and metric with --points).
#include <iostream>
#include <set>

#include <fmt/core.h>

#include "campaign/earlier_names.h"
#include "campaign/export_table.h"
#include "campaign_input.h"
#include "cellsim/model_library.h"
#include "cellsim/results_db.h"
#include "report/point_theory.h"
#include "output_file.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {

// Turns a campaign results database into one table on standard output or in a file. setup() binds
// the command line to the shared opt, which run() reads once parsing is done. run() refuses option
// pairs that don't fit and a bad output path before it loads anything, then copies the choices
// into ExportOptions, has add_theory() fill the theory columns if asked, and hands table and
// options to export_table(). A file output goes through OutputFile and counts only once it is
// committed.
struct {
    CampaignQuery query;
    std::string format = "csv";
    bool points = false;
    bool wide = false;
    bool provenance = false;
    std::string output;
    double level = 0.95;
    bool vectors = false;
    std::vector<std::string> vector_names;
    bool interval = false;
    bool theory = false;
} opt;

// The theory columns of every derived metric, exactly as the campaign
// report draws them, and a note on standard error where there is none.
void add_theory(const campaign::CampaignTable& t, campaign::ExportOptions& eo) {
    const report::PointTheory pt = report::point_theory(t, plugin_search_path().front());
    // A set, so a metric in both lists is handled once. Handled twice with 3 points, it would get
    // 6 values instead of 3.
    std::set<std::string> metrics = pt.blocking_metrics;
    metrics.insert(pt.handover_metrics.begin(), pt.handover_metrics.end());
    for (const std::string& m : metrics) {
        campaign::MetricTheory& mt = eo.theory_of[m];
        // Every point adds one entry to both vectors, whatever the lookups return, so index p
        // means point p in value and in method. This relies on theory_of having no entries for the
        // metric yet, as with the fresh options run() passes.
        for (size_t p = 0; p < t.points.size(); ++p) {
            mt.value.push_back(report::point_theory_value(pt, m, p));
            mt.method.push_back(report::point_theory_method(pt, m, p));
        }
    }
    // An empty method means there is no theory at all; a method together with a why_not means that
    // only some points lack it.
    if (pt.method.empty() && !pt.why_not.empty())
        fmt::print(stderr, "export: note: no theory, the theory columns are empty: {}\n", pt.why_not);
    else if (!pt.why_not.empty())
        fmt::print(stderr, "export: note: no theory at some points, their theory columns are empty: {}\n", pt.why_not);
    // Testing method keeps this note from following the "no theory" one; it is for a theory that
    // exists but matches no metric of the table.
    if (!pt.method.empty() && metrics.empty())
        fmt::print(stderr,
                   "export: note: the theory columns are empty: the theory gives the new-call blocking probability "
                   "and the handover drop probability, and no metric of the scenario is either\n");
}

void setup(CLI::App& app) {
    app.add_option("CAMPAIGN", opt.query.db, "campaign (or single-run) results database")->required();
    // run() relies on this check: it takes anything other than "json" as CSV.
    app.add_option("--format", opt.format, "csv or json")->check(CLI::IsMember({"csv", "json"}));
    app.add_flag("--points", opt.points, "one row per parameter point and metric: n, mean, stddev, ci_lo, ci_hi");
    app.add_flag("--wide", opt.wide, "one row per run (per point with --points), parameters and metrics as columns");
    app.add_flag("--provenance", opt.provenance,
                 "the runs' provenance instead: run, name, value (version, source revision, scenario and its "
                 "hash, library files and hashes)");
    add_metric_options(app, opt.query);
    // One value for each use: in `export --where a=1 c.db` the second word must stay free to be
    // CAMPAIGN, not become another condition.
    app.add_option("--where", opt.query.where, "export only the points where PATH has VALUE; repeatable")
        ->type_name("PATH=VALUE")
        ->allow_extra_args(false);
    add_level_option(app, opt.level);
    app.add_flag("--vectors", opt.vectors,
                 "the runs' vectors (sampled series, batch means), one row per sample: run, parameters, "
                 "replication, seed, module, vector, time, value");
    app.add_option("--vector", opt.vector_names, "with --vectors: only this series (NAME, or MODULE:NAME); repeatable")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_flag("--interval", opt.interval,
                 "with --points: each interval's half-width and how it was made, as `results` shows them (columns "
                 "halfwidth, interval and interval note; halfwidth(M), interval(M), interval note(M) with --wide)");
    app.add_flag("--theory", opt.theory,
                 "with --points: the theory the campaign report draws, beside the simulated values (columns theory "
                 "and theory method; theory(M) and theory method(M) with --wide)");
    app.add_option("-o,--output", opt.output, "write to FILE (a regular file or a new path) instead of standard output")
        ->type_name("FILE");
    app.footer(exit_status_help);
}

// UsageError thrown from here reaches main(), which prints it and exits with the usage status. The
// option pairs are checked first because they need no database.
int run() {
    if (opt.theory && !opt.points) throw UsageError("--theory needs --points (the theory is per parameter point)");
    if (opt.interval && !opt.points)
        throw UsageError("--interval needs --points (the intervals are per parameter point)");
    if (!opt.vector_names.empty() && !opt.vectors) throw UsageError("--vector needs --vectors");
    campaign::ExportOptions eo;
    eo.format = opt.format == "json" ? campaign::ExportFormat::Json : campaign::ExportFormat::Csv;
    eo.points = opt.points;
    eo.wide = opt.wide;
    eo.provenance = opt.provenance;
    eo.metrics = opt.query.metrics;
    eo.level = opt.level;
    // Set only with --vectors; otherwise the field keeps its default.
    if (opt.vectors) eo.vectors_db = opt.query.db;
    // Checked ahead of the load so that a bad path costs no waiting; OutputFile checks it again
    // when it opens. "-" passes here and means standard output.
    if (!opt.output.empty()) check_output_path(opt.output, "-o");
    CampaignInput in = load_campaign_input(opt.query);
    eo.where = in.where;
    // A reference into `in`, which therefore has to stay alive until the table is written.
    const campaign::CampaignTable& t = in.table;
    // Before any output is opened, so a refused pattern leaves an existing file untouched.
    if (opt.vectors) campaign::check_vector_patterns(t, opt.query.db, opt.vector_names);
    eo.vectors = opt.vector_names;
    eo.interval = opt.interval;
    eo.theory = opt.theory;
    // Must come after the load and before export_table(), which gets the theory only through eo.
    if (opt.theory) add_theory(t, eo);
    // Standard output holds the table alone: notes go to standard error.
    if (std::string note = campaign::scenario_split_note(t); !note.empty())
        fmt::print(stderr, "export: note: {}\n", note);
    if (const std::string note = campaign::earlier_window_note(t.runs); !note.empty())
        fmt::print(stderr, "export: note: {}\n", note);
    if (opt.output.empty()) {
        campaign::export_table(std::cout, t, eo);
        // A full disk or closed pipe may show only when the buffer is flushed, so the stream's
        // state is tested after this.
        std::cout.flush();
        return std::cout ? exit_ok : exit_failed;
    }
    // If export_table() throws, the destructor removes the temporary file and a file already at
    // the path keeps its content, unless it has other hard links and is written in place.
    OutputFile out(opt.output, "-o");
    campaign::export_table(out.stream(), t, eo);
    // Has to be the last step: without it the temporary file is deleted and the path never gets
    // the table.
    out.commit();
    return exit_ok;
}

// Constructed before main() runs, so the command is already in the list that main() walks.
const Registrar reg{{"export", "Write a campaign's results as a tidy CSV or JSON table", setup, run}};

}  // namespace
}  // namespace cellsim::cli

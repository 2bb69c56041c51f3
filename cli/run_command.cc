// cellsim run [SCENARIO]: one simulation run, its results written to a
// results database whatever its outcome, a results table on standard
// error (or JSON on standard output), and the exit status of the outcome.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include <fmt/core.h>

#include "common/number_text.h"

#include "campaign/content_hash.h"
#include "campaign/campaign_table.h"
#include "campaign/data_files.h"
#include "analysis/derived_metrics.h"
#include "campaign/model_attributes.h"
#include "campaign/point_interval.h"
#include "campaign/scenario_identity.h"
#include "campaign/worker_command.h"
#include "cellsim/results_db.h"
#include "cellsim/settings.h"
#include "cellsim/simulation.h"
#include "console_redirect.h"
#include "interrupt_flag.h"
#include "output_file.h"
#include "report/batch_means_text.h"
#include "run_progress.h"
#include "results_table.h"
#include "run_json.h"
#include "run_destination.h"
#include "run_record.h"
#include "scenario_locator.h"
#include "setting_flags.h"
#include "steady/run_analysis.h"
#include "subcommand.h"

namespace fs = std::filesystem;

namespace cellsim::cli {
namespace {

struct {
    std::string scenario;
    std::vector<std::string> sets;
    SettingFlags settings;  // --seed, --duration, --warmup
    std::string out;
    std::string console;
    bool json = false, quiet = false, all = false, replace = false, fresh = false;
    RunOptions run;
} opt;

void setup(CLI::App& app) {
    app.add_option("SCENARIO", opt.scenario, "scenario file (default: the shipped scenarios/tarq.toml)");
    app.add_option("--set", opt.sets,
                   "override one scenario value, typed as the scenario declares it "
                   "(\"net.queue.Network Grid Size=8\", \"simulation.duration=100\"); repeatable")
        ->type_name("PATH=VALUE")
        ->allow_extra_args(false);
    opt.settings.add_to(app, {"seed", "duration", "warmup"});
    app.add_option("--out", opt.out,
                   "results database (default: results/<scenario>[-<what --set, --duration and --warmup "
                   "change>]-seed<seed>.db); an existing file gets one more run when it holds runs of the same "
                   "scenario only")
        ->type_name("FILE");
    app.add_flag("--new", opt.fresh,
                 "write to a fresh file beside an existing one (<name>-2.db, -3, ...) instead of adding to it");
    app.add_option(
           "--console", opt.console,
           "where the models' printf console goes: a regular file or a new path, '-' (standard output) or 'none' "
           "(default: <out>.console)")
        ->type_name("FILE|-|none");
    app.add_flag("--replace", opt.replace,
                 "run again a run the database already holds (same scenario and seed) and keep only the new one");
    app.add_flag("--json", opt.json, "print the run summary and scalars as JSON on standard output");
    app.add_flag("--quiet", opt.quiet, "no progress line and no results table on standard error");
    app.add_flag("--all", opt.all, "show the kernel's own scalars in the results table too");
    app.add_flag("--record-vectors", opt.run.record_vectors, "keep every value written to a statistic");
    app.add_flag("--cell-series", opt.run.cell_series,
                 "the series also sample each cell's calls by class and its drops (needs series_interval)");
    app.add_flag("--strict", opt.run.strict,
                 "end the run with status 1 at the first model message, warning or process error (a distribution "
                 "replaced by a constant among them)");
    app.add_flag("--check-decisions", opt.run.check_decisions,
                 "compare every fast admission decision with the exact solver (and each cell's kept calls with "
                 "its subqueue); the first difference ends the run with status 1, both answers printed");
    app.add_flag("--trace", opt.run.trace, "kernel trace lines (and the models' debugger trace)");
    app.add_option("--trace-file", opt.run.trace_file, "trace lines to FILE instead of standard error")
        ->type_name("FILE");
    app.add_option("--trace-module", opt.run.trace_modules, "trace only this module (\"node.module\"); repeatable")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_option("--ltrace", opt.run.ltrace_labels, "trace-point labels whose lines are printed")
        ->type_name("LABEL,...")
        ->delimiter(',')
        ->allow_extra_args(false);
    app.add_option("--break", opt.run.break_labels, "report every breakpoint hit on LABEL; repeatable")
        ->type_name("LABEL")
        ->allow_extra_args(false);
    app.add_option("--animate", opt.run.animate_file, "one JSON line per state update to FILE")->type_name("FILE");
    app.footer(exit_status_help);
}

// The interval of one run by batch means, for each windowed metric.
void print_batch_means(std::FILE* to, const RunResults& res, const std::vector<DerivedScalar>& derived) {
    auto derived_value = [&](const std::string& name) {
        for (const DerivedScalar& d : derived)
            if (d.module == analysis::derived_module && d.name == name) return d.value;
        return std::numeric_limits<double>::quiet_NaN();
    };
    for (const report::BatchMeansLine& l : report::batch_means_lines(res.vectors, derived_value)) {
        fmt::print(to, "{}\n", l.text);
        if (!l.warning.empty()) fmt::print(to, "warning: {}\n", l.warning);
    }
}

bool cells_sampled(const SampledSeries& series) {
    for (const SampledSeries::Column& c : series.columns())
        if (c.name.rfind("Cell ", 0) == 0) return true;
    return false;
}

// A run that ended in any way other than completed or interrupted counts as failed, and so would a
// status added later.
int exit_status_of(RunStatus s) {
    switch (s) {
        case RunStatus::Completed: return exit_ok;
        case RunStatus::Interrupted: return exit_interrupted;
        default: return exit_failed;
    }
}

// The scenario as it runs: the file with --set and the flags, every check
// of the scenario passed, the warnings of the load printed.
Scenario scenario_to_run() {
    Scenario sc = load_with_overrides(opt.scenario, opt.sets);
    opt.settings.apply(sc);
    // Every source is applied: the checks between settings, once.
    check_settings(sc);
    if (opt.run.cell_series && !(sc.sim.series_interval > 0))
        throw ScenarioError(fmt::format(
            "--cell-series: the cells are sampled with the series, and 'series_interval' is {}: give one above 0 "
            "(--set simulation.series_interval=50)",
            number_text(sc.sim.series_interval)));
    resolve_expressions(sc);
    campaign::check_model_attributes(sc);
    for (const std::string& w : campaign::erlangs_warnings(sc)) fmt::print(stderr, "run: warning: {}\n", w);
    for (const std::string& w : campaign::grid_cells_warnings(sc)) {
        if (opt.run.strict) throw ScenarioError(w + " (--strict makes this warning an error)");
        fmt::print(stderr, "run: warning: {}\n", w);
    }
    return sc;
}

// The results file: --out, else the default name for the scenario, what
// --set and the flags change and the seed; with --new a fresh file beside it.
std::string results_path(const Scenario& sc, const std::string& identity) {
    std::string out = opt.out;
    if (out.empty()) {
        std::vector<std::string> changes = opt.sets;
        for (const std::string& a : opt.settings.assignments())
            if (!a.starts_with("simulation.seed=")) changes.push_back(a);
        out = run_default_output(sc.path, changes, sc.sim.seed, identity);
    }
    if (opt.fresh) {
        std::string fresh = fresh_file_beside(out);
        if (fresh != out && !opt.quiet) fmt::print(stderr, "run: {} exists; a fresh results file: {}\n", out, fresh);
        out = fresh;
    }
    return out;
}

// The runs `db` holds of this scenario and seed. The same scenario and seed
// give the same results: a second copy would be counted as another
// replication, so it is refused unless --replace (which replaces them).
std::vector<int64_t> same_runs(ResultsDb& db, const std::string& out, const Scenario& sc) {
    const std::string hash = campaign::sha256_hex(scenario_text(sc));
    // (Runs seeded from the clock differ: each is a replication of its own.)
    std::vector<int64_t> same;
    if (!sc.sim.clock_seeding)
        for (const RunRow& row : db.list_runs())
            for (const auto& [name, value] : row.record.attrs)
                if (name == "scenario hash" && value == hash) same.push_back(row.run_id);
    if (!same.empty() && !opt.replace)
        throw UsageError(
            fmt::format("{} already holds this run (run id {}: the same scenario and seed {}, which give "
                        "the same results); a second copy would count twice. Give another --seed or "
                        "--out, or --replace to run it again in its place",
                        out, same.front(), sc.sim.seed));
    return same;
}

// Where the run writes: the results file (`created` when the run makes
// it) and the models' console ("-" standard output, "none").
struct RunFiles {
    std::string out;
    std::string console;
    bool created = false;
};

// Where the run writes, checked, and the results file opened into `db`,
// all before the run: a bad path must not cost a run, and neither output
// may write over or through what is at its path. A new file gets its
// schema with the run, in one transaction.
RunFiles open_outputs(const Scenario& sc, const std::string& identity, std::optional<ResultsDb>& db) {
    RunFiles files;
    files.out = results_path(sc, identity);
    files.console = opt.console.empty() ? files.out + ".console" : opt.console;
    check_database_path(files.out, "--out");
    if (files.console != "-" && files.console != "none")
        check_output_path(files.console, opt.console.empty() ? "the console file" : "--console");
    create_output_dir(files.out);
    files.created = !fs::exists(files.out);
    try {
        db.emplace(files.out, ResultsDb::Access::ReadWriteDeferred);
        const char* scratch = std::getenv(campaign::scratch_results_variable);
        if (scratch && std::string_view(scratch) == "1") db->skip_syncs();
    } catch (const std::exception& e) {
        throw UsageError(e.what());
    }
    return files;
}

// The run, with the models' console redirected to `files.console`; a
// console that could not be written whole is said in `console_error`. A
// run that did not start (a model library or process model missing)
// throws its ScenarioError with nothing recorded and no empty file left
// behind (`db` is closed for that).
RunResults simulate(const Scenario& sc, const RunOptions& ro, const RunFiles& files, std::optional<ResultsDb>& db,
                    std::string& console_error) {
    RunResults res;
    ConsoleRedirect redirect(files.console);
    try {
        res = run_simulation(sc, ro);
    } catch (const ScenarioError&) {
        redirect.restore();
        db.reset();
        std::error_code ec;
        if (files.created)
            for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(files.out + suffix, ec);
        if (files.console != "-" && files.console != "none") fs::remove(files.console, ec);
        throw;
    } catch (const std::exception& e) {
        res.status = RunStatus::Error;
        res.error_lines.push_back(e.what());
    }
    redirect.restore();
    console_error = redirect.write_error();
    return res;
}

// What the run's analysis gives beside its results, for the record and
// the report on standard error.
struct RunAnalysis {
    std::vector<DerivedScalar> derived;
    std::vector<std::string> metric_problems;
    std::vector<std::string> window_warnings, window_notes;
};

RunAnalysis analyse(const Scenario& sc, RunResults& res, const analysis::DerivedMetrics& metrics) {
    RunAnalysis a;
    if (res.status != RunStatus::Completed) return a;
    a.window_warnings = steady::analyse_run(sc, res, &a.window_notes);
    a.derived = metrics.evaluate(res.scalars, &a.metric_problems);
    steady::add_batch_means(res, metrics);
    return a;
}

// The results table, the batch means, the window's warnings and notes and
// the libraries that ran on standard error (without --quiet: the outcome
// of a run that did not complete alone).
void print_report(const RunResults& res, const RunAnalysis& a, const RunRecord& record, const RunFiles& files,
                  int64_t run_id) {
    if (!opt.quiet) {
        print_run_report(stderr, res, opt.all, a.derived);
        print_batch_means(stderr, res, a.derived);
        for (const auto& w : a.window_warnings) fmt::print(stderr, "warning: {}\n", w);
        if (opt.run.cell_series && res.series && !cells_sampled(*res.series))
            fmt::print(stderr,
                       "warning: --cell-series: no module is a cell controller whose process model keeps per-cell "
                       "tables (cell_nb, cell_other_calls, cell_newcall_drops, cell_handover_drops): no cell was "
                       "sampled\n");
        for (const auto& n : a.window_notes) fmt::print(stderr, "note: {}\n", n);
        // A scenario chooses the code it runs (model_dirs): say which.
        for (const auto& [deliverable, path] : res.library_versions)
            for (const auto& [name, value] : record.attrs)
                if (name == "library hash " + deliverable)
                    fmt::print(stderr, "library {}: {} (SHA-256 {})\n", deliverable, path, value);
        fmt::print(stderr, "results: {} (run {}), console: {}\n", files.out, run_id, files.console);
    } else if (res.status != RunStatus::Completed) {
        fmt::print(stderr, "{}\n", summary_line(res));
        for (const auto& l : res.error_lines) fmt::print(stderr, "{}\n", l);
    }
}

int run() {
    Scenario sc = scenario_to_run();
    // The run's reproducing command writes --seed and --duration itself;
    // another flag goes in as the --set it stands for.
    std::vector<std::string> sets = opt.sets;
    for (const std::string& a : opt.settings.assignments())
        if (!a.starts_with("simulation.seed=") && !a.starts_with("simulation.duration=")) sets.push_back(a);
    if (opt.json && opt.console == "-")
        throw UsageError("--json needs standard output alone: give --console a file or 'none'");

    // Checked before the run and before any file is touched: a bad
    // expression, or one mixing the window with the whole run, is a
    // scenario error.
    const analysis::DerivedMetrics metrics(sc.metrics);
    if (sc.sim.windowed()) metrics.refuse_mixed_windows();

    if (opt.fresh && opt.replace)
        throw UsageError("--new writes a fresh file and --replace runs again a run of an existing one: give one");

    // Replications of one scenario only: runs of another would be averaged
    // with this one by every reader.
    const std::string identity = campaign::replication_identity(scenario_text(sc)) +
                                 campaign::data_file_identity(campaign::scenario_data_files(sc));
    std::optional<ResultsDb> db;
    const RunFiles files = open_outputs(sc, identity, db);
    const std::string& out = files.out;
    check_same_scenario(*db, out, identity);
    const std::vector<int64_t> same = same_runs(*db, out, sc);

    std::string start = utc_now_iso();
    RunOptions ro = opt.run;
    ro.console_off = files.console == "none";
    // A model library that ends the program (a broken function stack)
    // never returns here: record what the run had, marked incomplete.
    ro.on_program_end = [&](const RunResults& partial) {
        db->write_run(make_run_record(sc, sets, partial, start, utc_now_iso()), partial);
    };
    InterruptFlag interrupt;
    ro.interrupt = interrupt.flag();
    RunProgress progress(!opt.quiet);
    ro.on_progress = [&](const RunOptions::Progress& p) { progress.update(p); };

    std::string console_error;
    RunResults res = simulate(sc, ro, files, db, console_error);
    progress.finish();
    std::string end = utc_now_iso();

    const RunAnalysis analysed = analyse(sc, res, metrics);
    const RunRecord record = make_run_record(sc, sets, res, start, end);
    int64_t run_id = db->write_run(record, res, analysed.derived, same);
    // The run counts as recorded once it is in the file itself.
    std::string unfinished;
    try {
        db->close(30000, interrupt.flag());
    } catch (const std::runtime_error& e) {
        unfinished = e.what();
    }
    if (!same.empty() && !opt.quiet) fmt::print(stderr, "run: replaced the earlier record of this run in {}\n", out);
    for (const auto& p : analysed.metric_problems) fmt::print(stderr, "metrics: {}\n", p);
    if (opt.json) {
        std::string js = run_json(sc, res, out, analysed.derived);
        std::fwrite(js.data(), 1, js.size(), stdout);
        std::fflush(stdout);
    }
    print_report(res, analysed, record, files, run_id);
    // A run whose record or console is not whole has not done its job.
    for (const std::string* problem : {&unfinished, &console_error})
        if (!problem->empty()) fmt::print(stderr, "run: {}\n", *problem);
    if (!unfinished.empty() && interrupt.flag()->load()) return exit_interrupted;
    if ((!unfinished.empty() || !console_error.empty()) && res.status == RunStatus::Completed) return exit_failed;
    return exit_status_of(res.status);
}

const Registrar reg{{"run", "Run one simulation of a scenario and record its results", setup, run}};

}  // namespace
}  // namespace cellsim::cli

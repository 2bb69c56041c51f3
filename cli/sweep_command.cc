// cellsim sweep SCENARIO: a campaign of seeded replications over a
// parameter grid, run in parallel worker processes (or as a Slurm job
// array), every finished run merged into one campaign database. Running it
// again runs only what the database lacks.
#include <algorithm>
#include <optional>

#include <fmt/core.h>

#include "campaign/campaign_spec.h"
#include "campaign/precision_target.h"
#include "campaign/process_pool.h"
#include "campaign/shell_quote.h"
#include "campaign/slurm_executor.h"
#include "campaign/sweep.h"
#include "campaign/target_names.h"
#include "campaign_input.h"
#include "interrupt_flag.h"
#include "output_file.h"
#include "number_checks.h"
#include "setting_flags.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {

// The parser fills this object through references taken in setup, and run reads it afterwards.
// Optional members tell "not given" apart from a value, so defaults can be settled elsewhere.
struct {
    campaign::CampaignArgs args;
    std::optional<int64_t> reps;
    std::optional<int64_t> base_seed;  // signed: CLI11 would wrap "-3" into an unsigned
    std::string out;
    int jobs = 0;
    double run_timeout = 0;
    bool stop_on_error = false;
    std::vector<std::string> until;
    // 0 means not given: the flag accepts 1 or more, so run can test for > 0.
    int64_t max_reps = 0;
    std::optional<int64_t> min_reps;
    double level = 0.95;
    // `level` holds 0.95 whether or not the flag was used, so run asks the option itself how often
    // it appeared.
    const CLI::Option* level_option = nullptr;
    std::string executor = "local";
    campaign::SlurmOptions slurm;
    bool no_wait = false;
    bool quiet = false;
    bool fresh = false;
    std::string slurm_task;  // hidden: the body of one array task
    SettingFlags settings;   // --warmup
} opt;

void setup(CLI::App& app) {
    // Not marked as required, since --slurm-task works without a scenario; run makes the check
    // instead.
    app.add_option("SCENARIO", opt.args.scenario, "scenario file; its [campaign] section gives the grid");
    // An option bound to a vector would otherwise take the words after it as more values and could
    // swallow SCENARIO. With extra arguments off, each --vary takes one value; --set and --until
    // do the same.
    app.add_option("--vary", opt.args.vary,
                   "vary a parameter over values (any --set path; values split at commas outside parentheses, "
                   "e.g. \"net.source.Call Interarrival Time=exponential (1),exponential (0.5)\"); repeatable")
        ->type_name("PATH=V1,V2,...")
        ->allow_extra_args(false);
    app.add_option("--reps", opt.reps, "replications per parameter point (default: [campaign] replications, or 1)");
    app.add_option("--base-seed", opt.base_seed,
                   "base seed; replication k runs with splitmix64(base + (k+1)*0x9E3779B97F4A7C15) >> 1");
    app.add_option("--set", opt.args.overrides, "override one scenario value in every run; repeatable")
        ->type_name("PATH=VALUE")
        ->allow_extra_args(false);
    opt.settings.add_to(app, {"warmup"}, ", in every run");
    app.add_option("--out", opt.out, "campaign database (default: results/<scenario>-campaign.db)")->type_name("FILE");
    app.add_option("-j,--jobs", opt.jobs, "worker processes (default: the cores available)")
        ->check(at_least(0, "worker processes (0: the cores available)"));
    app.add_option("--run-timeout", opt.run_timeout, "stop a run after SECONDS of wall-clock time; it counts as failed")
        ->type_name("SECONDS")
        ->check(at_least(0, "seconds (0: no limit)"));
    app.add_flag("--strict", opt.args.strict,
                 "fail every run on a model message, warning or process error (a misspelt distribution among "
                 "them): the safe way to start a study. Runs of the grid the database holds that reported some "
                 "fail the sweep before it starts any (status 1)");
    app.add_flag("--check-decisions", opt.args.check_decisions,
                 "every run compares each fast admission decision with the exact solver and fails (status 1) at "
                 "the first difference, printing both answers; for models whose physics was changed");
    app.add_flag("--stop-on-error", opt.stop_on_error, "start no further runs once one has failed");
    app.add_option("--until", opt.until,
                   "add replications per point until the half-width of METRIC's interval is at most X "
                   "(absolute) or X times its mean (relative); repeatable: every target must hold")
        ->type_name("METRIC:halfwidth<=X|METRIC:relhalfwidth<=X")
        ->allow_extra_args(false);
    app.add_option("--max-reps", opt.max_reps,
                   "most replications per point with --until (default 100); a target not met by then makes the "
                   "status 1")
        ->check(at_least(1, "replications"));
    app.add_option("--min-reps", opt.min_reps,
                   fmt::format("replications per point before --until judges it (default {}: fewer make the "
                               "intervals of the points that stop early miss their level)",
                               campaign::default_min_reps))
        ->check(at_least(2, "replications"));
    add_level_option(app, opt.level);
    // Must follow add_level_option, which declares the flag: looking up an undeclared option
    // throws.
    opt.level_option = app.get_option("--level");
    // Restricting the words here lets run compare with "slurm" alone and treat the other case as
    // local.
    app.add_option("--executor", opt.executor, "where runs execute: local worker processes or a Slurm job array")
        ->check(CLI::IsMember({"local", "slurm"}));
    app.add_option("--partition", opt.slurm.partition, "Slurm partition (default: the cluster's default)");
    app.add_option("--array-size", opt.slurm.array_size,
                   "Slurm array tasks the runs are shared out to "
                   "(default: one per run, at most 1000)")
        ->check(at_least(1, "array tasks"));
    app.add_flag("--no-wait", opt.no_wait, "with Slurm: return once submitted; `cellsim collect` merges later");
    app.add_flag("--new", opt.fresh,
                 "start a fresh campaign file beside an existing one (<name>-2.db, -3, ...) instead of extending it");
    app.add_flag("--quiet", opt.quiet, "no progress line and no summary on standard error");
    // The empty group name keeps the option out of --help.
    app.add_option("--slurm-task", opt.slurm_task, "run one Slurm array task of a submission directory")->group("");
    app.footer(exit_status_help);
}

// Works in three steps: run one array task if asked to, else check and translate the options into
// SweepOptions, then resolve the campaign and run it. Conflicting options are refused before the
// campaign is resolved, so a bad command line creates no file or directory.
int run() {
    // Comes first because a task takes nothing but its own argument from this command line; the
    // checks below would demand a scenario.
    if (!opt.slurm_task.empty()) return campaign::run_slurm_task(opt.slurm_task);
    if (opt.args.scenario.empty()) throw UsageError("give the scenario file of the campaign");
    // Copied only when given, so that an absent flag leaves `args` untouched for resolve_campaign.
    // The base seed is treated likewise.
    if (opt.reps) opt.args.reps = *opt.reps;
    // --warmup becomes an ordinary override, placed after those from --set.
    for (const std::string& a : opt.settings.assignments()) opt.args.overrides.push_back(a);
    if (opt.base_seed) {
        // The sign is tested before the cast, which would turn -3 into 18446744073709551613.
        if (*opt.base_seed < 0) throw UsageError(fmt::format("--base-seed must be 0 or more, got {}", *opt.base_seed));
        opt.args.base_seed = static_cast<uint64_t>(*opt.base_seed);
    }
    campaign::SweepOptions so;
    so.jobs = opt.jobs;
    so.run_timeout_s = opt.run_timeout;
    so.stop_on_error = opt.stop_on_error;
    so.max_reps = opt.max_reps;
    so.executor = opt.executor == "slurm" ? campaign::ExecutorKind::Slurm : campaign::ExecutorKind::Local;
    so.slurm = opt.slurm;
    so.slurm.wait = !opt.no_wait;
    so.progress = !opt.quiet;
    if (opt.no_wait && so.executor != campaign::ExecutorKind::Slurm)
        throw UsageError("--no-wait goes with --executor slurm");
    if (!opt.until.empty()) {
        for (const std::string& text : opt.until) {
            // A malformed target is a mistake on the command line, so the parser's exception
            // becomes a UsageError and gives status 2.
            try {
                so.until.push_back(campaign::PrecisionTarget::parse(text));
            } catch (const std::invalid_argument& e) {
                throw UsageError(e.what());
            }
        }
        if (opt.no_wait) throw UsageError("--until needs the results of each round: it cannot go with --no-wait");
        if (opt.min_reps) so.min_reps = *opt.min_reps;
        // By now `so.min_reps` holds the flag's value or the default. With --min-reps 5,
        // --max-reps 3 is refused and 5 is accepted; an absent --max-reps is 0 and skips the test.
        if (opt.max_reps > 0 && opt.max_reps < so.min_reps)
            throw UsageError(
                fmt::format("--max-reps {} is below the {} replications a point gets before --until "
                            "judges it (--min-reps)",
                            opt.max_reps, so.min_reps));
    } else if (opt.max_reps > 0 || opt.min_reps || opt.level_option->count() > 0) {
        // The level is that of the targets' intervals; `results --level` shows others.
        throw UsageError(fmt::format("{} goes with --until", opt.max_reps > 0 ? "--max-reps"
                                                             : opt.min_reps   ? "--min-reps"
                                                                              : "--level"));
    }
    so.level = opt.level;

    // Covers everything from resolving to the sweep itself: a CampaignError from any step ends as
    // a usage error with status 2, while other exceptions pass through unchanged.
    try {
        campaign::CampaignSpec spec = campaign::resolve_campaign(opt.args);
        for (const std::string& w : spec.warnings) fmt::print(stderr, "sweep: warning: {}\n", w);
        // Before any run: a misspelt target would cost a whole round.
        if (!so.until.empty()) campaign::check_targets(spec, so.until);
        // `out` is fixed before --new is considered, so a fresh file is numbered beside the
        // default name or the one given with --out.
        std::string out = opt.out.empty() ? default_output(spec.scenario_path, "-campaign.db") : opt.out;
        if (opt.fresh) {
            std::string fresh = fresh_file_beside(out);
            // The names differ only when another file name had to be picked, and only then is
            // there something to tell the user.
            if (fresh != out && !opt.quiet)
                fmt::print(stderr, "sweep: {} exists; a fresh campaign file: {}\n", out, fresh);
            out = fresh;
        }
        // The path is judged before its directory is made, so one that is refused by an exception
        // leaves no new directory behind.
        check_database_path(out, "--out");
        create_output_dir(out);
        // Declared in this block so that it outlives run_sweep, which watches the flag through
        // `so.interrupt`.
        InterruptFlag interrupt;
        so.interrupt = interrupt.flag();
        campaign::SweepResult r = campaign::run_sweep(spec, out, so);
        if (!r.stored_with_warnings.empty()) {
            // A copy of the command line, so adding --new changes only the printed suggestion. The
            // search avoids giving the flag twice. This message appears even with --quiet.
            std::vector<std::string> again = command_line();
            if (std::find(again.begin(), again.end(), "--new") == again.end()) again.push_back("--new");
            fmt::print(stderr,
                       "sweep: the whole campaign again, strictly, once what they report is fixed: {} (a fresh "
                       "campaign file beside {}, which a changed scenario could not extend)\n",
                       campaign::shell_join(again), out);
        }
        // The sweep decides the status itself; failures it reports this way do not pass through
        // the exception handling.
        return r.exit_status;
    } catch (const campaign::CampaignError& e) {
        throw UsageError(e.what());
    }
}

// The constructor of this object adds the entry during static initialisation, before main starts;
// nothing else refers to setup and run.
const Registrar reg{{"sweep", "Run a campaign: a parameter grid over seeded replications, in parallel", setup, run}};

}  // namespace
}  // namespace cellsim::cli

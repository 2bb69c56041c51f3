// cellsim dimension SCENARIO --param NAME --target "METRIC<=VALUE": the
// largest value of one numeric parameter (a named parameter such as
// `load`, or a numeric attribute path) at which every target holds, with
// its confidence interval, to a half-width of --precision.
//
// The search is campaign/dimension_search.h's (a local line fitted per
// replication around the crossing, its band inverted); each stage is a
// sweep into one campaign database (campaign/dimension_campaign.h), so the
// same command resumes an interrupted dimensioning and `results`,
// `export` and `report` read its file. Where the scenario has a theory
// (the product form without handovers, the fixed point with them) the
// search starts from the theory's root, shown beside the simulated one.
//
// Exit statuses: 0 found; 1 no root in the range (met nowhere or
// everywhere), a metric that is not monotone, the precision not reached,
// a failed run, or (--no-wait) a stage's runs left queued in Slurm; 2
// usage or scenario error; 130 interrupted.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>

#include <fmt/core.h>

#include "campaign/campaign_spec.h"
#include "campaign/dimension_campaign.h"
#include "campaign/dimension_record.h"
#include "campaign/dimension_search.h"
#include "campaign/grid.h"
#include "campaign_input.h"
#include "cellsim/model_library.h"
#include "common/count_text.h"
#include "common/json_text.h"
#include "common/number_text.h"
#include "interrupt_flag.h"
#include "number_checks.h"
#include "output_file.h"
#include "report/scenario_theory.h"
#include "setting_flags.h"
#include "subcommand.h"
#include "theory/admission_region.h"

namespace cellsim::cli {
namespace {

// One instance holds the whole command line. setup gives CLI11 the addresses of these fields,
// parsing fills them, and run and its helpers read them, so the initial values are the defaults
// when an option is absent.
struct {
    campaign::CampaignArgs args;
    std::string param;
    std::vector<std::string> targets;
    std::string range;
    // 0 means not given: dimension_at then takes a hundredth of the range, which is not known
    // until later.
    double precision = 0;
    double level = 0.95;
    int jobs = 0;
    // Optional, so that a missing --reps can fall back on the scenario's own replications instead
    // of a fixed default.
    std::optional<int64_t> reps;
    int64_t max_reps = 400;
    std::optional<int64_t> base_seed;
    std::string out;
    bool json = false;
    bool quiet = false;
    std::string vary;
    std::string executor = "local";
    campaign::SlurmOptions slurm;
    bool no_wait = false;
} opt;
// Set by setup so that run can tell a typed `--precision 0`, which is an error, from the untouched
// default of 0.
const CLI::Option* precision_option = nullptr;

void setup(CLI::App& app) {
    app.add_option("SCENARIO", opt.args.scenario, "scenario file")->required();
    app.add_option("--param", opt.param,
                   "the parameter to dimension: a named parameter (e.g. load) or a numeric attribute path")
        ->required();
    // Without allow_extra_args(false) a vector option takes the words that follow it as well, and
    // `--target "..." SCENARIO` would swallow the scenario file. Each --target takes one value;
    // repeating the flag adds more.
    app.add_option("--target", opt.targets,
                   "a grade of service that must hold, e.g. \"blocking probability<=0.02\"; repeatable: every "
                   "target must hold")
        ->type_name("METRIC<=VALUE|METRIC>=VALUE")
        ->allow_extra_args(false)
        ->required();
    app.add_option("--range", opt.range,
                   "the values searched (default: the parameter's [campaign.vary] values, else half to twice the "
                   "theory's root)")
        ->type_name("LO,HI");
    app.add_option("--precision", opt.precision,
                   "the root's half-width in the parameter's units (default: a hundredth of the range)")
        ->type_name("H");
    precision_option = app.get_option("--precision");
    add_level_option(app, opt.level);
    app.add_option("--reps", opt.reps,
                   "replications per point at the first stage (default: [campaign] replications, at least 10)")
        ->check(at_least(2, "replications"));
    app.add_option("--max-reps", opt.max_reps, "most replications per point (default 400)")
        ->check(at_least(2, "replications"));
    app.add_option("--base-seed", opt.base_seed, "base seed (default: [campaign] base_seed)");
    app.add_option("--set", opt.args.overrides, "override one scenario value in every run; repeatable")
        ->type_name("PATH=VALUE")
        ->allow_extra_args(false);
    app.add_option("--out", opt.out, "campaign database (default: results/<scenario>-dimension.db)")->type_name("FILE");
    app.add_option("-j,--jobs", opt.jobs, "worker processes (default: the cores available)")
        ->check(at_least(0, "worker processes (0: the cores available)"));
    app.add_flag("--strict", opt.args.strict, "fail every run on a model message, warning or process error");
    app.add_option("--executor", opt.executor,
                   "where each stage's runs execute: local worker processes or a Slurm job array")
        ->check(CLI::IsMember({"local", "slurm"}));
    app.add_option("--partition", opt.slurm.partition, "Slurm partition (default: the cluster's default)");
    app.add_option("--array-size", opt.slurm.array_size,
                   "Slurm array tasks a stage's runs are shared out to (default: one per run, at most 1000)")
        ->check(at_least(1, "array tasks"));
    app.add_flag("--no-wait", opt.no_wait,
                 "with Slurm: return once a stage's runs are submitted (status 1); the same command again, once "
                 "they have run, goes on from there");
    app.add_option("--vary", opt.vary,
                   "the capacity curve: dimension once per value of another parameter (any --set path), e.g. "
                   "\"net.queue.Handover Time=exponential (150),exponential (300),exponential (600)\"")
        ->type_name("PATH=V1,V2,...");
    app.add_flag("--json", opt.json, "print the result as one JSON object");
    app.add_flag("--quiet", opt.quiet, "no stage lines on standard error");
    app.footer(std::string(exit_status_help) +
               "  (1 also: the target is met nowhere or everywhere in the range, the metric is not monotone, or "
               "the precision was not reached, or with --no-wait a stage's runs are queued in Slurm)\n");
}

// Reads "LO,HI" strictly. Each kind of bad text, be it the wrong number of parts, a non-number or
// trailing characters, ends as NaN in lo and hi, so the single check at the end reports them all
// with the same message.
std::pair<double, double> parse_range(const std::string& text) {
    const std::vector<std::string> parts = campaign::split_value_list(text);
    double lo = NAN, hi = NAN;
    if (parts.size() == 2) {
        try {
            size_t a = 0, b = 0;
            lo = std::stod(parts[0], &a);
            hi = std::stod(parts[1], &b);
            // stod stops at the first character it cannot use: "0.5x" gives 0.5 with a = 3 against
            // a length of 4, and is refused here.
            if (a != parts[0].size() || b != parts[1].size()) lo = hi = NAN;
        } catch (const std::exception&) {
            lo = hi = NAN;
        }
    }
    // stod also accepts "inf" and "nan", hence the finite checks. LO equal to HI is refused too,
    // since a search needs an interval with some width.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi))
        throw UsageError(fmt::format("--range \"{}\": give LO,HI, two numbers with LO below HI", text));
    return {lo, hi};
}

// The theory of one target's metric as a function of the parameter, where
// the scenario has one and declares the metric the theory gives.
class TheoryCurve {
public:
    // Evaluates the theory once at the probe value `at` to learn whether it covers the target's
    // metric. Each early return leaves method_ empty, which is how known() reports that there is
    // no theory; nothing is thrown for a scenario that cannot be resolved.
    TheoryCurve(const campaign::DimensionTarget& target, double at, std::vector<std::string> overrides)
        : target_(target), overrides_(std::move(overrides)) {
        std::optional<Scenario> sc = scenario_at(at);
        if (!sc) return;
        const report::ScenarioTheory th = report::scenario_theory(*sc);
        if (!th.determined) return;
        const report::TheoryMetrics m = report::theory_metrics(*sc, th);
        // The map that holds the metric's name decides which formula value() uses later.
        blocking_ = m.blocking.count(target.metric) > 0;
        handover_ = m.handover.count(target.metric) > 0;
        if (!blocking_ && !handover_) return;
        if (handover_ && !th.handovers) return;
        // Worked out once, at the probe value, and kept: value() uses the same limits for each x,
        // so a bisection does not open the admission test again at each step.
        limits_ = theory::region_limits(
            theory::open_admission_test(*theory::find_admission_test(th.test), {}, plugin_search_path().front()));
        // Assigned last, because a non-empty method_ is the mark that blocking_, handover_ and
        // limits_ are ready to use.
        method_ = th.handovers ? "fixed point" : "product form";
    }
    bool known() const { return !method_.empty(); }
    const std::string& method() const { return method_; }

    // The root in [lo, hi] by bisection; nullopt when the theory does not
    // cross the target's value there.
    std::optional<double> root(double lo, double hi) const {
        if (!known()) return std::nullopt;
        // The slack is positive while the target holds, whichever way it points: for "<=0.02" a
        // value of 0.005 gives 0.015 and a value of 0.05 gives -0.03. The bisection can then
        // ignore the direction.
        auto slack = [&](double x) {
            const double v = value(x);
            return target_.at_most ? target_.bound - v : v - target_.bound;
        };
        double a = lo, b = hi, fa = slack(lo), fb = slack(hi);
        // The target must hold at lo and be missed, or just met, at hi. A target met across the
        // range or already missed at lo has no root here, and neither has a range with an end
        // where the theory gives NaN.
        if (!std::isfinite(fa) || !std::isfinite(fb) || fa < 0 || fb > 0) return std::nullopt;
        // The tolerance is relative above 1 and absolute below it. From the widest bracket used,
        // 1e-6 to 1e6, a root below 1 takes about 60 halvings, so the limit of 100 is only a
        // backstop.
        for (int i = 0; i < 100 && b - a > 1e-12 * std::max(1.0, std::fabs(b)); ++i) {
            // a stays on the side where the target holds. A NaN slack fails the >= test and moves
            // b, so a point the theory cannot evaluate counts as a miss.
            const double m = (a + b) / 2;
            (slack(m) >= 0 ? a : b) = m;
        }
        return (a + b) / 2;
    }

private:
    // Builds the scenario afresh from the file for one parameter value, so no state carries over
    // between values of x. Any exception becomes nullopt, which makes a missing theory harmless to
    // the search; errors meant for the user come from dimension_spec and the checks in
    // dimension_at.
    std::optional<Scenario> scenario_at(double x) const {
        try {
            Scenario sc = load_scenario(opt.args.scenario);
            for (const std::string& o : overrides_) apply_override(sc, o);
            // Set after the overrides, so x wins if one of them names the same path, and before
            // the expressions are resolved, so they are worked out with x in place.
            set_path(sc, opt.param, Value{x});
            resolve_expressions(sc);
            return sc;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // Each call loads and resolves the scenario again. NaN stands for "no theory at this x", and
    // root() relies on that.
    double value(double x) const {
        std::optional<Scenario> sc = scenario_at(x);
        if (!sc) return NAN;
        const report::ScenarioTheory th = report::scenario_theory(*sc);
        if (!th.determined) return NAN;
        return blocking_ ? report::theory_blocking(th, limits_) : report::theory_handover_drop(th, limits_);
    }

    campaign::DimensionTarget target_;
    std::vector<std::string> overrides_;
    bool blocking_ = false, handover_ = false;
    std::vector<int> limits_;
    std::string method_;
};

// The range the scenario's own [campaign.vary] gives the parameter.
std::optional<std::pair<double, double>> vary_range() {
    // Gives the smallest and largest numeric value listed for the parameter, in whatever order
    // they stand: 0.5, 0.9, 0.7 gives 0.5 to 0.9. The path must match --param exactly.
    Scenario sc = load_scenario(opt.args.scenario);
    if (!sc.campaign) return std::nullopt;
    for (const CampaignParam& p : sc.campaign->params) {
        if (p.path != opt.param) continue;
        std::vector<double> v;
        for (const Value& x : p.values) {
            // Integers and reals are separate alternatives of Value, so both are tried; values of
            // another kind are skipped, and fewer than two numbers make no range.
            if (const double* d = std::get_if<double>(&x)) v.push_back(*d);
            if (const int64_t* i = std::get_if<int64_t>(&x)) v.push_back(static_cast<double>(*i));
        }
        if (v.size() < 2) return std::nullopt;
        return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    }
    return std::nullopt;
}

// JSON has no NaN or infinity, so a root that was not found is written as null.
std::string json_num(double x) { return json_number(x, JsonNonFinite::null); }

// theory_root can be empty while theory_method is set: the theory covers the metric but does not
// cross the target inside the range.
struct TargetOutcome {
    campaign::DimensionTarget target;
    campaign::DimensionResult result;
    std::optional<double> theory_root;
    std::string theory_method;
};

// One dimensioning: the scenario with `overrides`, into `out`.
struct Dimensioned {
    // Starts as success with NaN roots. dimension_at may return it early with another status, so
    // read root, low and high as a result only when status is exit_ok.
    int status = exit_ok;
    std::vector<TargetOutcome> outcomes;
    double lo = 0, hi = 0, precision = 0;
    double root = NAN, low = NAN, high = NAN;  // of every target: the smallest root
    std::optional<double> theory_root;         // when every target has one
    int64_t stored = 0;
    std::string out;
};

// Settles the range, checks everything that can be refused, then searches target by target into
// one database and combines the roots. `overrides` replaces the --set list rather than adding to
// it, and `label` starts each line on standard error so the points of a curve can be told apart.
// Bad input is thrown; a search that fails is reported through status.
Dimensioned dimension_at(const std::vector<std::string>& overrides, const std::string& out_given,
                         const std::vector<campaign::DimensionTarget>& targets, const std::atomic<bool>* interrupt,
                         const std::string& label) {
    Dimensioned d;
    campaign::DimensionCampaign dc;
    dc.args = opt.args;
    dc.args.overrides = overrides;
    dc.param = opt.param;
    // The range: given, the scenario's, or around the theory's root.
    std::optional<std::pair<double, double>> range;
    if (!opt.range.empty()) range = parse_range(opt.range);
    else range = vary_range();
    std::vector<TheoryCurve> curves;
    // The theory and the parameter check need some value before the range is settled: the middle
    // of the range if there is one (0.2 to 0.8 gives 0.5), else 1.
    const double probe = range ? (range->first + range->second) / 2 : 1.0;
    campaign::check_parameter(dc);
    // Resolves the scenario and the parameter (a misspelt one is refused here).
    const campaign::CampaignSpec spec = campaign::dimension_spec(dc, {probe}, 1);
    // One curve per target in the same order; the search loop below pairs them by index.
    for (const campaign::DimensionTarget& t : targets) curves.emplace_back(t, probe, overrides);
    if (!range) {
        // Half to twice the theory's root over a wide bracket.
        std::optional<double> r;
        // The smallest root counts because every target must hold: theory roots of 0.8 and 0.6
        // give r = 0.6 and a range of 0.3 to 1.2.
        for (const TheoryCurve& c : curves) {
            std::optional<double> x = c.root(1e-6, 1e6);
            if (x && (!r || *x < *r)) r = x;
        }
        if (!r)
            throw UsageError(
                fmt::format("--range: the scenario gives '{}' no [campaign.vary] values and no "
                            "theory for the targets; give --range LO,HI",
                            opt.param));
        range = std::make_pair(*r / 2, *r * 2);
    }
    const auto [lo, hi] = *range;
    d.lo = lo;
    d.hi = hi;
    // Done before the output directory is created, so a refused command leaves nothing on disk.
    check_dimension(dc, targets, (lo + hi) / 2);

    d.out = out_given.empty() ? default_output(spec.scenario_path, "-dimension.db") : out_given;
    check_database_path(d.out, "--out");
    create_output_dir(d.out);
    dc.db_path = d.out;
    dc.sweep.jobs = opt.jobs;
    dc.sweep.progress = false;
    dc.sweep.interrupt = interrupt;
    dc.sweep.executor = opt.executor == "slurm" ? campaign::ExecutorKind::Slurm : campaign::ExecutorKind::Local;
    dc.sweep.slurm = opt.slurm;
    dc.sweep.slurm.wait = !opt.no_wait;

    campaign::DimensionSearchOptions so;
    so.lo = lo;
    so.hi = hi;
    // With no --precision, a range of 0.2 to 0.8 asks for a half-width of 0.006.
    so.precision = d.precision = opt.precision > 0 ? opt.precision : (hi - lo) / 100;
    so.level = opt.level;
    // An explicit --reps is taken as it is, even below the usual minimum; only the scenario's own
    // number is raised to it.
    so.start_reps = opt.reps ? *opt.reps : std::max<int64_t>(campaign::default_min_reps, spec.replications);
    // Keeps the ceiling from falling below the first stage: --reps 600 with the default --max-reps
    // of 400 gives 600 for both.
    so.max_reps = std::max(opt.max_reps, so.start_reps);

    int64_t runs = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        TargetOutcome o{targets[i], {}, curves[i].root(lo, hi), curves[i].method()};
        // `so` is shared by all targets, so start is overwritten each time, with an empty value
        // too; otherwise a target without a theory root would start from the previous target's.
        so.start = o.theory_root;
        auto stage = [&](const campaign::DimensionStage& st) {
            if (opt.quiet) return;
            std::string xs;
            for (double x : st.xs) xs += (xs.empty() ? "" : ", ") + number_text(x, 7);
            fmt::print(stderr, "dimension: {}{}: {} {} x {} replications: root {} [{}, {}]\n", label, targets[i].str(),
                       opt.param, xs, st.reps, number_text(st.root, 6), number_text(st.low, 6),
                       number_text(st.high, 6));
        };
        try {
            o.result = campaign::dimension_search(targets[i], so, campaign::campaign_evaluator(dc, targets[i], &runs),
                                                  stage);
        } catch (const campaign::DimensionStopped& e) {
            // The exception carries the exit status, which is passed on unchanged. The remaining
            // targets are not searched, and d.root stays NaN.
            fmt::print(stderr, "dimension: {}{}\n", label, e.what());
            d.status = e.status;
            return d;
        }
        d.outcomes.push_back(std::move(o));
    }
    // Counted from the database, so runs stored by an earlier, interrupted call of the same
    // command are included.
    d.stored = campaign::stored_runs(d.out);

    // Every target holds below the smallest root; a target met
    // everywhere in the range does not bind.
    std::optional<size_t> binding;
    bool theory_all = true;
    for (size_t i = 0; i < d.outcomes.size(); ++i) {
        const campaign::DimensionResult& r = d.outcomes[i].result;
        // Any other outcome fails the whole dimensioning, but the loop goes on so that each
        // failing target gets its message.
        if (r.status != campaign::DimensionStatus::Found && r.status != campaign::DimensionStatus::MetEverywhere) {
            fmt::print(stderr, "dimension: {}{}\n", label, r.message);
            d.status = exit_failed;
        }
        if (r.status == campaign::DimensionStatus::Found && (!binding || r.root < d.outcomes[*binding].result.root))
            binding = i;
        if (!d.outcomes[i].theory_root) theory_all = false;
        else if (!d.theory_root || *d.outcomes[i].theory_root < *d.theory_root)
            d.theory_root = d.outcomes[i].theory_root;
    }
    // The smallest of only some theory roots could lie above the one that is missing, so a partial
    // minimum is dropped.
    if (!theory_all) d.theory_root.reset();
    // With no crossing found, the range holds no largest value to report. Targets met everywhere
    // were passed over in silence above, so their messages are printed now.
    if (!binding) {
        for (const TargetOutcome& o : d.outcomes)
            if (o.result.status == campaign::DimensionStatus::MetEverywhere)
                fmt::print(stderr, "dimension: {}{}\n", label, o.result.message);
        d.status = exit_failed;
    }
    if (d.status != exit_ok) {
        fmt::print(stderr, "dimension: {}no root: the runs are in {} ({})\n", label, d.out, counted(d.stored, "run"));
        return d;
    }
    const campaign::DimensionResult& best = d.outcomes[*binding].result;
    d.root = best.root;
    d.low = best.low;
    d.high = best.high;
    // The interval of the smallest root takes the smallest low and the smallest high, which need
    // not belong to the binding target: 0.70 [0.68, 0.72] and 0.71 [0.66, 0.76] give 0.70 [0.66,
    // 0.72].
    for (const TargetOutcome& o : d.outcomes)
        if (o.result.status == campaign::DimensionStatus::Found) {
            d.low = std::min(d.low, o.result.low);
            d.high = std::min(d.high, o.result.high);
        }
    // Kept beside the runs, for `cellsim report`.
    std::vector<campaign::DimensionRecord> records;
    for (const TargetOutcome& o : d.outcomes) {
        campaign::DimensionRecord r;
        r.target = o.target.str();
        r.param = opt.param;
        r.metric = o.target.metric;
        r.at_most = o.target.at_most;
        r.bound = o.target.bound;
        const bool found = o.result.status == campaign::DimensionStatus::Found;
        // Two words are enough, because any third status has already returned with a failure
        // above.
        r.status = found ? "found" : "met everywhere";
        if (found) r.root = o.result.root, r.low = o.result.low, r.high = o.result.high;
        r.level = opt.level;
        r.precision = d.precision;
        if (o.theory_root) r.theory_root = *o.theory_root;
        r.theory_method = o.theory_method;
        r.runs = d.stored;
        records.push_back(std::move(r));
    }
    campaign::record_dimension(d.out, records);
    return d;
}

std::string targets_json(const Dimensioned& d) {
    std::string per;
    for (const TargetOutcome& o : d.outcomes)
        per += fmt::format(
            "{}{{\"target\": {}, \"status\": \"{}\", \"root\": {}, \"low\": {}, \"high\": {}, "
            "\"theory_root\": {}}}",
            per.empty() ? "" : ", ", json_string(o.target.str()),
            o.result.status == campaign::DimensionStatus::Found ? "found" : "met everywhere", json_num(o.result.root),
            json_num(o.result.low), json_num(o.result.high), o.theory_root ? json_num(*o.theory_root) : "null");
    return per;
}

// Called only for a successful result, so root, low and high are set and each target is either
// found or met everywhere.
void print_one(const Dimensioned& d) {
    if (opt.json) {
        fmt::print(
            "{{\"param\": {}, \"root\": {}, \"low\": {}, \"high\": {}, \"level\": {}, \"runs\": {}, "
            "\"theory_root\": {}, \"precision\": {}, \"range\": [{}, {}], \"database\": {}, \"targets\": [{}]}}\n",
            json_string(opt.param), json_num(d.root), json_num(d.low), json_num(d.high), json_num(opt.level), d.stored,
            d.theory_root ? json_num(*d.theory_root) : "null", json_num(d.precision), json_num(d.lo), json_num(d.hi),
            json_string(d.out), targets_json(d));
        return;
    }
    fmt::print("{} at which every target holds ({:g} % interval, half-width at most {}; {} in {})\n", opt.param,
               100 * opt.level, number_text(d.precision, 6), counted(d.stored, "run"), d.out);
    fmt::print("{:<36} {:>12} {:>12} {:>12} {:>14}  {}\n", "target", "root", "low", "high", "theory root", "theory");
    auto row = [&](const std::string& name, double root, double lo_, double hi_, std::optional<double> th,
                   const std::string& method) {
        fmt::print("{:<36} {:>12} {:>12} {:>12} {:>14}  {}\n", name, number_text(root, 6), number_text(lo_, 6),
                   number_text(hi_, 6), th ? number_text(*th, 6) : "-", method);
    };
    for (const TargetOutcome& o : d.outcomes) {
        // A target met everywhere has no root or interval, so its row gives the top of the range
        // searched instead.
        if (o.result.status == campaign::DimensionStatus::Found)
            row(o.target.str(), o.result.root, o.result.low, o.result.high, o.theory_root, o.theory_method);
        else fmt::print("{:<36} {:>12}\n", o.target.str(), fmt::format("met up to {}", number_text(d.hi, 6)));
    }
    if (d.outcomes.size() > 1) row("every target", d.root, d.low, d.high, d.theory_root, "");
}

// The capacity curve: one dimensioning per value of the --vary
// parameter, each into a database of its own (the value changes the
// scenario, so its runs are another experiment): <out stem>-<k>.db.
int run_curve(const std::vector<campaign::DimensionTarget>& targets, const std::atomic<bool>* interrupt) {
    CampaignParam other;
    try {
        other = campaign::parse_vary(opt.vary);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
    }
    // Fixing the parameter that the search itself moves would be a contradiction, so it is refused
    // before any run.
    if (other.path == opt.param)
        throw UsageError(fmt::format("--vary {}: that is the parameter dimensioned", other.path));
    std::string stem = opt.out;
    if (stem.empty()) {
        const std::string abs = std::filesystem::absolute(opt.args.scenario).lexically_normal().string();
        stem = default_output(abs, "-dimension.db");
    }
    // Makes room for the number: "results/a.db" gives "results/a-1.db", "results/a-2.db" and so
    // on.
    if (stem.ends_with(".db")) stem.resize(stem.size() - 3);
    std::vector<std::pair<std::string, Dimensioned>> rows;
    int status = exit_ok;
    for (size_t k = 0; k < other.values.size(); ++k) {
        const std::string value = campaign::value_text(other.values[k]);
        std::vector<std::string> overrides = opt.args.overrides;
        // Added after the --set values; scenario_at applies overrides in order, so this one wins
        // over a --set for the same path.
        overrides.push_back(other.path + "=" + value);
        Dimensioned d = dimension_at(overrides, fmt::format("{}-{}.db", stem, k + 1), targets, interrupt,
                                     fmt::format("{}={}: ", other.path, value));
        // An interruption ends the curve without printing a table. Other failures do not stop it:
        // the point keeps its row without a root, and the next value is still tried.
        if (d.status == exit_interrupted) return d.status;
        // The worst status of the points becomes the command's, so one failed point is enough for
        // a non-zero exit.
        status = std::max(status, d.status);
        rows.emplace_back(value, std::move(d));
    }
    if (opt.json) {
        std::string curve;
        for (const auto& [value, d] : rows)
            curve += fmt::format(
                "{}{{\"value\": {}, \"root\": {}, \"low\": {}, \"high\": {}, \"runs\": {}, \"theory_root\": {}, "
                "\"database\": {}}}",
                curve.empty() ? "" : ", ", json_string(value), json_num(d.root), json_num(d.low), json_num(d.high),
                d.stored, d.theory_root ? json_num(*d.theory_root) : "null", json_string(d.out));
        fmt::print("{{\"param\": {}, \"vary\": {}, \"level\": {}, \"curve\": [{}]}}\n", json_string(opt.param),
                   json_string(other.path), json_num(opt.level), curve);
        return status;
    }
    fmt::print("{} at which every target holds, against {} ({:g} % intervals)\n", opt.param, other.path,
               100 * opt.level);
    // Heads the column with the last part of the path: "net.queue.Handover Time" gives "Handover
    // Time". Without a dot, rfind returns npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    fmt::print("{:<24} {:>12} {:>12} {:>12} {:>14} {:>6}  {}\n", other.path.substr(other.path.rfind('.') + 1), "root",
               "low", "high", "theory root", "runs", "database");
    for (const auto& [value, d] : rows)
        fmt::print("{:<24} {:>12} {:>12} {:>12} {:>14} {:>6}  {}\n", value, number_text(d.root, 6),
                   number_text(d.low, 6), number_text(d.high, 6), d.theory_root ? number_text(*d.theory_root, 6) : "-",
                   d.stored, d.out);
    return status;
}

// Checks the options that CLI11 could not check alone, then runs either the curve or a single
// dimensioning. Problems in what the user gave leave as UsageError, whatever type they were thrown
// as.
int run() {
    if (opt.base_seed) {
        // Read as a signed number so that a minus sign can be refused here instead of wrapping to
        // a huge unsigned seed.
        if (*opt.base_seed < 0) throw UsageError(fmt::format("--base-seed must be 0 or more, got {}", *opt.base_seed));
        opt.args.base_seed = static_cast<uint64_t>(*opt.base_seed);
    }
    // The default 0 passes and means "choose from the range"; a 0 that was typed is refused, as
    // are negative and non-finite values.
    if (opt.precision < 0 || !std::isfinite(opt.precision) || (opt.precision == 0 && precision_option->count() > 0))
        throw UsageError(fmt::format("--precision {}: give the half-width as a positive number", opt.precision));
    if (opt.no_wait && opt.executor != "slurm") throw UsageError("--no-wait goes with --executor slurm");
    std::vector<campaign::DimensionTarget> targets;
    for (const std::string& t : opt.targets) {
        try {
            targets.push_back(campaign::DimensionTarget::parse(t));
        } catch (const std::invalid_argument& e) {
            throw UsageError(e.what());
        }
    }
    try {
        // Must outlive the searches, which hold a pointer to its flag; it therefore lives in this
        // block, around both calls.
        InterruptFlag interrupt;
        if (!opt.vary.empty()) return run_curve(targets, interrupt.flag());
        const Dimensioned d = dimension_at(opt.args.overrides, opt.out, targets, interrupt.flag(), "");
        // dimension_at has already explained the failure on standard error, so standard output
        // stays empty.
        if (d.status != exit_ok) return d.status;
        print_one(d);
        return exit_ok;
    } catch (const campaign::CampaignError& e) {
        throw UsageError(e.what());
    }
}

const Registrar reg{{"dimension",
                     "Find the largest parameter value (e.g. load) at which every target holds, with its interval",
                     setup, run}};

}  // namespace
}  // namespace cellsim::cli

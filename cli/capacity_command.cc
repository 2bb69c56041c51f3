// cellsim capacity: the admission region of a cell's power-control test.
//
//   cellsim capacity --test T [--max N]     for n1 = 0, 1, ..., N other-class
//                                          calls, the largest number of
//                                          class-0 calls the test accepts
//   cellsim capacity --test T --calls N1,N0 the decision and the powers
//   cellsim capacity --test T --offered A1,A0 [--call-mean X [--stay-mean S]]
//                                          the blocking of each class for
//                                          A1 other-class and A0 class-0
//                                          Erlangs per cell (theory/), at
//                                          the models' whole-second calls
//                                          of "exponential (X)"
//
// Tests: tarq (TARQ_subnet-scenario1), umts and tarq-dual (the two tests of
// UMTSandTARQ_subnet-scenario1, which also take --alpha A, the
// "Alpha_OV_factor", and --distance D, where every call is placed). The
// single-mode test puts every call at distance 1000. The test is the model
// library's own compiled code, reached through an entry point the library
// exports (cellsim_capacity_tarq in TARQ_subnet-scenario1,
// cellsim_capacity_dual in UMTSandTARQ_subnet-scenario1), so the region
// shown is exactly the one a simulation decides by.
//
// Output on standard output; --json gives one JSON object (NaN as null).
// The JSON keys are read by scripts: keep them.
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "cellsim/model_library.h"
#include "common/json_text.h"
#include "number_checks.h"
#include "report/capacity_report.h"
#include "output_file.h"
#include "subcommand.h"
#include "theory/admission_region.h"
#include "theory/loss_formula.h"
#include "theory/whole_seconds.h"

namespace {

using cellsim::theory::AdmissionTest;
using cellsim::theory::AdmitFunction;

struct {
    std::string test = "tarq";
    std::vector<int> calls;
    std::vector<double> offered;
    double call_mean = 0;  // 0: not given
    double stay_mean = 0;
    int max_other = 200;
    float alpha = 0.5f;        // as in scenarios/umts.toml and tarq-dual.toml
    double distance = 1000.0;  // the single-mode test's fixed distance
    bool json = false;
    std::string report;  // --report FILE
    CLI::Option* alpha_option = nullptr;
    CLI::Option* distance_option = nullptr;
    CLI::Option* call_mean_option = nullptr;
    CLI::Option* stay_mean_option = nullptr;
} opt;

const AdmissionTest& find_test(const std::string& name) {
    if (const AdmissionTest* t = cellsim::theory::find_admission_test(name)) return *t;
    throw cellsim::cli::UsageError(
        fmt::format("--test: unknown test \"{}\" (known: {})", name, cellsim::theory::admission_test_names()));
}

// The dual-mode tests store both values as floats.
void check_dual_settings() {
    if (!std::isfinite(opt.alpha) || opt.alpha < 0)
        throw cellsim::cli::UsageError(
            fmt::format("--alpha: {} is not an interference factor (a finite number, 0 or more)", opt.alpha));
    if (!(opt.distance > 0.0) || !std::isfinite((float)opt.distance))
        throw cellsim::cli::UsageError(
            fmt::format("--distance: {} is not a distance (a positive number within single precision)", opt.distance));
}

// The shipped libraries' admission tests: the first plug-in directory (an
// installed cellsim's own, else the build's).
std::string shipped_plugin_dir() { return cellsim::plugin_search_path().front(); }

AdmitFunction open_entry(const AdmissionTest& t) {
    const bool dual = cellsim::theory::is_dual_mode(t);
    if (!dual && (opt.alpha_option->count() > 0 || opt.distance_option->count() > 0))
        throw cellsim::cli::UsageError(fmt::format(
            "--alpha and --distance apply to the dual-mode tests (umts, tarq-dual); test \"{}\" puts every call at "
            "distance 1000",
            t.name));
    if (dual) check_dual_settings();
    return cellsim::theory::open_admission_test(t, {opt.alpha, (float)opt.distance}, shipped_plugin_dir());
}

// Numbers with 9 significant digits (a float reads back the same: the tests
// compute in single precision); null when not finite.
std::string json_number(double x) { return cellsim::json_number(x, cellsim::JsonNonFinite::null, 9); }

// The JSON keys and the text that say where the calls are and with which
// Alpha.
std::string json_setting() {
    if (!cellsim::theory::is_dual_mode(find_test(opt.test))) return "\"distance\": 1000";
    return fmt::format("\"distance\": {}, \"alpha\": {}", json_number((float)opt.distance), json_number(opt.alpha));
}
std::string text_setting() {
    if (!cellsim::theory::is_dual_mode(find_test(opt.test))) return "at distance 1000";
    return fmt::format("at distance {:g}, Alpha {:g}", (float)opt.distance, opt.alpha);
}

int show_decision(const AdmitFunction& admit, int n_other, int n_class0) {
    if (n_other > cellsim::theory::max_cell_calls - n_class0)
        throw cellsim::cli::UsageError(fmt::format("--calls: {},{} is more than the {} calls a cell is judged with",
                                                   n_other, n_class0, cellsim::theory::max_cell_calls));
    float pmin = NAN, pmax = NAN;
    const int accept = admit(n_other, n_class0, &pmin, &pmax);
    if (accept < 0)
        throw std::runtime_error(fmt::format("the admission test refuses the counts {}, {}", n_other, n_class0));
    if (opt.json) {
        fmt::print(
            "{{\"test\": \"{}\", {}, \"other\": {}, \"class0\": {}, \"accepted\": {}, "
            "\"pmin\": {}, \"pmax\": {}}}\n",
            opt.test, json_setting(), n_other, n_class0, accept ? "true" : "false", json_number(pmin),
            json_number(pmax));
    } else {
        fmt::print("test {}: {} other-class + {} class-0 calls {}: {}\n", opt.test, n_other, n_class0, text_setting(),
                   accept ? "accepted" : "rejected");
        fmt::print("  power min {:.6e}  max {:.6e}  (admissible: 0 to 0.025)\n", pmin, pmax);
    }
    return cellsim::cli::exit_ok;
}

int show_region(const AdmitFunction& admit) {
    if (opt.json) fmt::print("{{\"test\": \"{}\", {}, \"rows\": [", opt.test, json_setting());
    else
        fmt::print(
            "test {}: largest number of class-0 calls accepted, all calls {}\n"
            "{}\n{:>6} {:>7} {:>6} {:>13}\n",
            opt.test, text_setting(), find_test(opt.test).description, "other", "class0", "calls", "max power");
    for (const cellsim::theory::RegionRow& b : cellsim::theory::admission_region(admit, opt.max_other)) {
        if (opt.json) {
            fmt::print("{}{{\"other\": {}, \"class0\": {}, \"pmax\": {}}}", b.n_other ? ", " : "", b.n_other,
                       b.class0 < 0 ? "null" : std::to_string(b.class0), json_number(b.pmax));
        } else if (b.class0 < 0) {
            fmt::print("{:>6} {:>7} {:>6} {:>13}\n", b.n_other, "none", "-", "-");
        } else {
            fmt::print("{:>6} {:>7} {:>6} {:>13.6e}\n", b.n_other, b.class0, b.n_other + b.class0, b.pmax);
        }
    }
    if (opt.json) fmt::print("]}}\n");
    return cellsim::cli::exit_ok;
}

// --offered A1,A0: the blocking of each class from the loss formula over
// the whole region at those Erlangs; with --call-mean X the Erlangs are
// arrivals x X, the calls "exponential (X)" cut to whole seconds as the
// models cut them; with --stay-mean S too, by the handover fixed point with
// "Handover Time" "exponential (S)", cut likewise.
int show_blocking(const AdmitFunction& admit) {
    using cellsim::theory::DrawnTime;
    for (double a : opt.offered)
        if (!std::isfinite(a) || a < 0)
            throw cellsim::cli::UsageError(fmt::format("--offered: {} is not an offered load in Erlangs", a));
    const bool whole_seconds = opt.call_mean_option->count() > 0;
    const bool handovers = opt.stay_mean_option->count() > 0;
    if (handovers && !whole_seconds)
        throw cellsim::cli::UsageError("--stay-mean needs --call-mean (the handover fixed point needs both)");
    if (whole_seconds && (!(opt.call_mean > 0) || !std::isfinite(opt.call_mean)))
        throw cellsim::cli::UsageError(
            fmt::format("--call-mean: {} is not a mean call duration (seconds, positive and finite)", opt.call_mean));
    if (handovers && !(opt.stay_mean > 0))
        throw cellsim::cli::UsageError(
            fmt::format("--stay-mean: {} is not a mean stay in a cell (seconds, positive)", opt.stay_mean));
    const DrawnTime call{DrawnTime::Kind::exponential, opt.call_mean};
    const DrawnTime stay{DrawnTime::Kind::exponential, opt.stay_mean};
    // The models hold a call for its duration cut to whole seconds.
    const double held = whole_seconds ? cellsim::theory::whole_second_mean(call) : 0;
    const double scale = whole_seconds ? held / opt.call_mean : 1.0;
    const cellsim::theory::ClassLoads loads{opt.offered[0] * scale, opt.offered[1] * scale};
    const std::vector<int> limits = cellsim::theory::region_limits(admit);
    cellsim::theory::Blocking b;
    std::string method, method_text;
    double handover_rate = 0, per_call = 0;
    const std::string load_text =
        whole_seconds ? fmt::format(
                            "calls of \"exponential ({:g})\" held {:.6g} s on average once cut to whole "
                            "seconds, as the models hold them: {:.6g} + {:.6g} Erlangs",
                            opt.call_mean, held, loads.other, loads.class0)
                      : "at the Erlangs given, arrivals x the mean time a call holds its cell";
    if (handovers) {
        per_call = cellsim::theory::handovers_per_call(call, stay);
        const cellsim::theory::FixedPoint fp = cellsim::theory::handover_fixed_point(limits, loads, {held, per_call});
        b = fp.blocking;
        handover_rate = fp.handover_rate;
        method = "handover fixed point";
        method_text = fmt::format(
            "handover fixed-point approximation ({}; {:.6g} handovers per call with stays \"exponential ({:g})\" "
            "cut to whole seconds; handovers offered by the neighbours, {:.6g} per second per cell; approximate: it "
            "ignores the correlation between neighbouring cells)",
            load_text, per_call, opt.stay_mean, handover_rate);
    } else {
        b = cellsim::theory::product_form_blocking(limits, loads);
        method = "product form";
        method_text = fmt::format(
            "product-form loss formula over the admission region ({}; exact for Poisson calls without handovers, "
            "whatever the holding-time distribution)",
            load_text);
    }
    if (opt.json) {
        fmt::print("{{\"test\": \"{}\", {}, \"offered\": {{\"other\": {}, \"class0\": {}}}, \"method\": \"{}\", ",
                   opt.test, json_setting(), json_number(opt.offered[0]), json_number(opt.offered[1]), method);
        if (whole_seconds)
            fmt::print("\"whole_second_call_mean\": {}, \"offered_whole_seconds\": {{\"other\": {}, \"class0\": {}}}, ",
                       json_number(held), json_number(loads.other), json_number(loads.class0));
        if (handovers)
            fmt::print("\"handovers_per_call\": {}, \"handover_rate\": {}, ", json_number(per_call),
                       json_number(handover_rate));
        fmt::print("\"blocking\": {{\"other\": {}, \"class0\": {}, \"overall\": {}}}}}\n", json_number(b.other),
                   json_number(b.class0), json_number(b.overall));
    } else {
        fmt::print("test {}: {:g} other-class + {:g} class-0 Erlangs offered per cell, all calls {}\n", opt.test,
                   opt.offered[0], opt.offered[1], text_setting());
        fmt::print("{}\n", method_text);
        fmt::print("  blocking  other-class {:.6g}  class-0 {:.6g}  overall {:.6g}\n", b.other, b.class0, b.overall);
    }
    return cellsim::cli::exit_ok;
}

// CLI11 reads an empty text as 0; a number must be written.
const CLI::Validator non_empty(
    [](const std::string& text) { return text.empty() ? std::string("a number is needed, not an empty text") : ""; },
    "", "non-empty");

void setup(CLI::App& app) {
    app.add_option("--test", opt.test, "admission test: tarq, umts or tarq-dual")->capture_default_str();
    auto* calls = app.add_option("--calls", opt.calls, "judge one cell of N1 other-class and N0 class-0 calls")
                      ->type_name("N1,N0")
                      ->delimiter(',')
                      ->expected(2)
                      ->check(cellsim::cli::at_least(0, "calls of each class"));
    app.add_option("--offered", opt.offered,
                   "blocking of each class for A1 other-class and A0 class-0 Erlangs offered per cell")
        ->type_name("A1,A0")
        ->delimiter(',')
        ->expected(2)
        ->excludes(calls);
    opt.call_mean_option = app.add_option(
        "--call-mean", opt.call_mean,
        "with --offered: X of the calls' \"exponential (X)\" (the Erlangs are arrivals x X), "
        "cut to whole seconds as the models cut them");
    opt.stay_mean_option = app.add_option(
        "--stay-mean", opt.stay_mean,
        "with --offered and --call-mean: S of \"Handover Time\" \"exponential (S)\" (handovers)");
    app.add_option("--max", opt.max_other, "largest number of other-class calls in the region table")
        ->check(cellsim::cli::at_least(0, "other-class calls"))
        ->capture_default_str();
    opt.alpha_option = app.add_option("--alpha", opt.alpha,
                                      "umts, tarq-dual: the interference factor Alpha (\"Alpha_OV_factor\")")
                           ->check(non_empty)
                           ->capture_default_str();
    opt.distance_option = app.add_option("--distance", opt.distance,
                                         "umts, tarq-dual: every call's distance from its base station")
                              ->check(non_empty)
                              ->capture_default_str();
    app.add_flag("--json", opt.json, "one JSON object on standard output");
    app.add_option("--report", opt.report,
                   "write an HTML page with the region and the largest power (dual-mode tests: also against "
                   "distance and Alpha), to a regular file or a new path ('-': standard output)")
        ->type_name("FILE");
}

// The page, written whole then put in place (cli/output_file.h).
int write_report(const AdmissionTest& t) {
    cellsim::cli::check_output_path(opt.report, "--report");
    const std::string html = cellsim::report::capacity_report(t, {opt.alpha, (float)opt.distance}, opt.max_other,
                                                              shipped_plugin_dir());
    try {
        cellsim::cli::write_output_file(opt.report, html, "--report");
    } catch (const std::runtime_error& e) {
        throw cellsim::cli::UsageError(fmt::format("--report: {}", e.what()));
    }
    fmt::print(stderr, "capacity: wrote {}\n", opt.report == "-" ? "the page on standard output" : opt.report);
    return cellsim::cli::exit_ok;
}

int run() {
    const AdmissionTest& t = find_test(opt.test);
    if (opt.offered.empty() && (opt.call_mean_option->count() > 0 || opt.stay_mean_option->count() > 0))
        throw cellsim::cli::UsageError("--call-mean and --stay-mean apply to --offered");
    const AdmitFunction admit = open_entry(t);
    if (!opt.report.empty()) {
        if (!opt.calls.empty() || !opt.offered.empty())
            throw cellsim::cli::UsageError("--report draws the region: it does not go with --calls or --offered");
        return write_report(t);
    }
    if (!opt.calls.empty()) return show_decision(admit, opt.calls[0], opt.calls[1]);
    if (!opt.offered.empty()) return show_blocking(admit);
    return show_region(admit);
}

const cellsim::cli::Registrar reg{{"capacity", "Admission region of a cell's power-control test", setup, run}};

}  // namespace

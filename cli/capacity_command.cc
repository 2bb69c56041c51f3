// cellsim capacity: the admission region of a cell's power-control test.
//
//   cellsim capacity --test T [--max N]     for n1 = 0, 1, ..., N other-class
//                                          calls, the largest number of
//                                          class-0 calls the test accepts
//   cellsim capacity --test T --calls N1,N0 the decision and the powers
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
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "cellsim/simulation.h"
#include "subcommand.h"

namespace {

// A test as the region search sees it: (n_other, n_class0, pmin, pmax) ->
// 1 accept, 0 reject, -1 bad counts.
using CapacityEntry = std::function<int(int, int, float*, float*)>;

// The libraries' entries:
//   single-mode  int entry(int n_other, int n_class0, float* pmin, float* pmax)
//   dual-mode    int entry(int type_net, float alpha, float distance,
//                          int n_other, int n_class0, float* pmin, float* pmax)
using SingleModeEntry = int (*)(int, int, float*, float*);
using DualModeEntry = int (*)(int, float, float, int, int, float*, float*);

struct CapacityTest {
    const char* name;
    const char* library;
    const char* entry;
    int type_net;  // -1: a single-mode entry; else the dual-mode entry's network type
    const char* description;
};

// The tests that can be asked for; a library with another test adds a row.
const CapacityTest tests[] = {
    {"tarq", "TARQ_subnet-scenario1", "cellsim_capacity_tarq", -1,
     "single-mode TARQ test: class-0 target 0.0546875, other 0.0203125, coupling 0.1 within and 0.7 across classes"},
    {"umts", "UMTSandTARQ_subnet-scenario1", "cellsim_capacity_dual", 0,
     "dual-mode UMTS test: class-0 target 0.0546875, other 0.0203125, every pair of calls coupled by Alpha, "
     "noise scaled by each call's target"},
    {"tarq-dual", "UMTSandTARQ_subnet-scenario1", "cellsim_capacity_dual", 1,
     "dual-mode TARQ test: class-0 target 0.0546875, other 0.0203125, coupling 0.1 within a class and Alpha across "
     "classes"},
};

struct {
    std::string test = "tarq";
    std::vector<int> calls;
    int max_other = 200;
    float alpha = 0.5f;        // as in scenarios/umts.toml and tarq-dual.toml
    double distance = 1000.0;  // the single-mode test's fixed distance
    bool json = false;
    CLI::Option* alpha_option = nullptr;
    CLI::Option* distance_option = nullptr;
} opt;

bool dual_mode(const CapacityTest& t) { return t.type_net >= 0; }

const CapacityTest& find_test(const std::string& name) {
    for (const CapacityTest& t : tests)
        if (name == t.name) return t;
    std::string known;
    for (const CapacityTest& t : tests) known += std::string(known.empty() ? "" : ", ") + t.name;
    throw cellsim::cli::UsageError(fmt::format("--test: unknown test \"{}\" (known: {})", name, known));
}

// The dual-mode tests store both values as floats.
void check_dual_settings() {
    if (!std::isfinite(opt.alpha))
        throw cellsim::cli::UsageError(fmt::format("--alpha: {} is not a finite number", opt.alpha));
    if (!(opt.distance > 0.0) || !std::isfinite((float)opt.distance))
        throw cellsim::cli::UsageError(
            fmt::format("--distance: {} is not a distance (a positive number within single precision)", opt.distance));
}

CapacityEntry open_entry(const CapacityTest& t) {
    if (!dual_mode(t) && (opt.alpha_option->count() > 0 || opt.distance_option->count() > 0))
        throw cellsim::cli::UsageError(fmt::format(
            "--alpha and --distance apply to the dual-mode tests (umts, tarq-dual); test \"{}\" puts every call at "
            "distance 1000",
            t.name));
    if (dual_mode(t)) check_dual_settings();
    const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" + cellsim::plugin_file_name(t.library);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error(fmt::format("cannot load {}: {}", path, why ? why : "unknown error"));
    }
    void* entry = dlsym(handle, t.entry);
    if (!entry) throw std::runtime_error(fmt::format("{} does not export {}", path, t.entry));
    if (!dual_mode(t)) return reinterpret_cast<SingleModeEntry>(entry);
    const DualModeEntry dual = reinterpret_cast<DualModeEntry>(entry);
    const int type_net = t.type_net;
    const float alpha = opt.alpha;
    const float distance = (float)opt.distance;
    return [=](int n_other, int n_class0, float* pmin, float* pmax) {
        return dual(type_net, alpha, distance, n_other, n_class0, pmin, pmax);
    };
}

// The JSON keys and the text that say where the calls are and with which
// Alpha.
std::string json_setting() {
    if (!dual_mode(find_test(opt.test))) return "\"distance\": 1000";
    return fmt::format("\"distance\": {:.9g}, \"alpha\": {:.9g}", (float)opt.distance, opt.alpha);
}
std::string text_setting() {
    if (!dual_mode(find_test(opt.test))) return "at distance 1000";
    return fmt::format("at distance {:g}, Alpha {:g}", (float)opt.distance, opt.alpha);
}

std::string json_number(double x) { return std::isfinite(x) ? fmt::format("{:.9g}", x) : "null"; }

int show_decision(CapacityEntry admit, int n_other, int n_class0) {
    float pmin = NAN, pmax = NAN;
    const int accept = admit(n_other, n_class0, &pmin, &pmax);
    if (opt.json) {
        fmt::print("{{\"test\": \"{}\", {}, \"other\": {}, \"class0\": {}, \"accepted\": {}, "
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

struct Boundary {
    int class0;   // largest accepted class-0 count; -1: even none is accepted
    float pmax;   // the largest power there
};

// The largest n0 accepted with n_other calls of the other class, searched
// from `guess` (the previous row's answer): gallop up while accepted, then
// bisect between the last accepted and the first rejected count. Adding a
// call never enlarges the region, so the answer is n0 accepted, n0 + 1 not.
Boundary largest_class0(CapacityEntry admit, int n_other, int guess) {
    float pmin, pmax;
    auto accepts = [&](int n0) { return admit(n_other, n0, &pmin, &pmax) == 1; };
    if (!accepts(0)) return {-1, NAN};
    int lo = 0, hi;
    if (guess > 0 && !accepts(guess)) {
        hi = guess;
    } else {
        lo = guess > 0 ? guess : 0;
        int step = 1;
        while (accepts(lo + step)) {
            lo += step;
            step *= 2;
        }
        hi = lo + step;
    }
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (accepts(mid)) lo = mid;
        else hi = mid;
    }
    admit(n_other, lo, &pmin, &pmax);
    return {lo, pmax};
}

int show_region(CapacityEntry admit) {
    if (opt.json) fmt::print("{{\"test\": \"{}\", {}, \"rows\": [", opt.test, json_setting());
    else fmt::print("test {}: largest number of class-0 calls accepted, all calls {}\n"
                    "{}\n{:>6} {:>7} {:>6} {:>13}\n", opt.test, text_setting(), find_test(opt.test).description, "other", "class0", "calls", "max power");
    int guess = 0;
    for (int n_other = 0; n_other <= opt.max_other; n_other++) {
        const Boundary b = largest_class0(admit, n_other, guess);
        if (opt.json) {
            fmt::print("{}{{\"other\": {}, \"class0\": {}, \"pmax\": {}}}", n_other ? ", " : "", n_other,
                       b.class0 < 0 ? "null" : std::to_string(b.class0), json_number(b.pmax));
        } else if (b.class0 < 0) {
            fmt::print("{:>6} {:>7} {:>6} {:>13}\n", n_other, "none", "-", "-");
        } else {
            fmt::print("{:>6} {:>7} {:>6} {:>13.6e}\n", n_other, b.class0, n_other + b.class0, b.pmax);
        }
        if (b.class0 < 0) break;  // more other-class calls cannot be accepted either
        guess = b.class0;
    }
    if (opt.json) fmt::print("]}}\n");
    return cellsim::cli::exit_ok;
}

void setup(CLI::App& app) {
    app.add_option("--test", opt.test, "admission test: tarq, umts or tarq-dual")->capture_default_str();
    app.add_option("--calls", opt.calls, "judge one cell of N1 other-class and N0 class-0 calls")
        ->type_name("N1,N0")
        ->delimiter(',')
        ->expected(2)
        ->check(CLI::NonNegativeNumber);
    app.add_option("--max", opt.max_other, "largest number of other-class calls in the region table")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    opt.alpha_option = app.add_option("--alpha", opt.alpha,
                                      "umts, tarq-dual: the interference factor Alpha (\"Alpha_OV_factor\")")
                           ->capture_default_str();
    opt.distance_option = app.add_option("--distance", opt.distance,
                                         "umts, tarq-dual: every call's distance from its base station")
                              ->capture_default_str();
    app.add_flag("--json", opt.json, "one JSON object on standard output");
}

int run() {
    const CapacityTest& t = find_test(opt.test);
    const CapacityEntry admit = open_entry(t);
    if (!opt.calls.empty()) return show_decision(admit, opt.calls[0], opt.calls[1]);
    return show_region(admit);
}

const cellsim::cli::Registrar reg{{"capacity", "Admission region of a cell's power-control test", setup, run}};

}  // namespace

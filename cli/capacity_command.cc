// cellsim capacity: the admission region of a cell's power-control test.
//
//   cellsim capacity --test tarq [--max N]     for n1 = 0, 1, ..., N other-class
//                                             calls, the largest number of
//                                             class-0 calls the test accepts
//   cellsim capacity --test tarq --calls N1,N0 the decision and the powers
//
// Every call is at distance 1000. The test is the model library's own
// compiled code, reached through an entry point the library exports
// (e.g. cellsim_capacity_tarq in TARQ_subnet-scenario1), so the region shown
// is exactly the one a simulation decides by.
//
// Output on standard output; --json gives one JSON object (NaN as null).
// The JSON keys are read by scripts: keep them.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "cellsim/simulation.h"
#include "subcommand.h"

namespace {

// int entry(int n_other, int n_class0, float* pmin, float* pmax): 1 accept,
// 0 reject, -1 bad counts.
using CapacityEntry = int (*)(int, int, float*, float*);

struct CapacityTest {
    const char* name;
    const char* library;
    const char* entry;
    const char* description;
};

// The tests that can be asked for; a library with another test adds a row.
const CapacityTest tests[] = {
    {"tarq", "TARQ_subnet-scenario1", "cellsim_capacity_tarq",
     "single-mode TARQ test: class-0 target 0.0546875, other 0.0203125, coupling 0.1 within and 0.7 across classes"},
};

struct {
    std::string test = "tarq";
    std::vector<int> calls;
    int max_other = 200;
    bool json = false;
} opt;

const CapacityTest& find_test(const std::string& name) {
    for (const CapacityTest& t : tests)
        if (name == t.name) return t;
    std::string known;
    for (const CapacityTest& t : tests) known += std::string(known.empty() ? "" : ", ") + t.name;
    throw cellsim::cli::UsageError(fmt::format("--test: unknown test \"{}\" (known: {})", name, known));
}

CapacityEntry open_entry(const CapacityTest& t) {
    const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" + cellsim::plugin_file_name(t.library);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error(fmt::format("cannot load {}: {}", path, why ? why : "unknown error"));
    }
    void* entry = dlsym(handle, t.entry);
    if (!entry) throw std::runtime_error(fmt::format("{} does not export {}", path, t.entry));
    return reinterpret_cast<CapacityEntry>(entry);
}

std::string json_number(double x) { return std::isfinite(x) ? fmt::format("{:.9g}", x) : "null"; }

int show_decision(CapacityEntry admit, int n_other, int n_class0) {
    float pmin = NAN, pmax = NAN;
    const int accept = admit(n_other, n_class0, &pmin, &pmax);
    if (opt.json) {
        fmt::print("{{\"test\": \"{}\", \"distance\": 1000, \"other\": {}, \"class0\": {}, \"accepted\": {}, "
                   "\"pmin\": {}, \"pmax\": {}}}\n",
                   opt.test, n_other, n_class0, accept ? "true" : "false", json_number(pmin), json_number(pmax));
    } else {
        fmt::print("test {}: {} other-class + {} class-0 calls at distance 1000: {}\n", opt.test, n_other, n_class0,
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
    if (opt.json) fmt::print("{{\"test\": \"{}\", \"distance\": 1000, \"rows\": [", opt.test);
    else fmt::print("test {}: largest number of class-0 calls accepted, all calls at distance 1000\n"
                    "{}\n{:>6} {:>7} {:>6} {:>13}\n", opt.test, find_test(opt.test).description, "other", "class0", "calls", "max power");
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
    app.add_option("--test", opt.test, "admission test: tarq")->capture_default_str();
    app.add_option("--calls", opt.calls, "judge one cell of N1 other-class and N0 class-0 calls")
        ->type_name("N1,N0")
        ->delimiter(',')
        ->expected(2)
        ->check(CLI::NonNegativeNumber);
    app.add_option("--max", opt.max_other, "largest number of other-class calls in the region table")
        ->check(CLI::NonNegativeNumber)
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

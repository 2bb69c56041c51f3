// End-to-end wall time of the shipped scenarios through run_simulation,
// under these settings of the admission tests:
//   before     the straight transcriptions of the inversion and the power
//              product, every decision computed (the original cost)
//   fast       the fast inversion and power product, every decision computed
//              (the dual-mode library's default: its decisions depend on
//              each call's distance, so it has no memo)
//   fast+memo  the fast paths and the decision memo (the single-mode
//              library's default)
// Each scenario also runs at twice its load (calls every 0.5 s instead of
// every second), where the cells sit at their admission boundary and the
// test's share of the run is larger. A short warm-up run loads the library
// first; each setting then reports the mean, spread and fastest of
// repeated runs, and every setting must give the same scalars, bit for bit.
//
// Settings are switched through the plug-in's exported
// cellsim_admission_options_tarq (memo and arithmetic) or
// cellsim_admission_options_dual (arithmetic). A scenario whose libraries
// export neither runs as built only.
//
//   bench_scenarios [--reps N] [--no-heavy] [scenario.toml ...]
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace {

using TarqOptionsFn = void (*)(int memo, int reference_arithmetic);
using DualOptionsFn = void (*)(int reference_arithmetic);

// The switch of one library; memo < 0 in a setting means "not applicable".
struct Options {
    TarqOptionsFn tarq = nullptr;
    DualOptionsFn dual = nullptr;
    bool any() const { return tarq || dual; }
    void set(int memo, int reference) const {
        if (tarq) tarq(memo, reference);
        if (dual) dual(reference);
    }
};

struct Setting {
    const char* name;
    int memo;
    int reference;
};

const Setting tarq_settings[] = {
    {"before", 0, 1},
    {"fast", 0, 0},
    {"fast+memo", 1, 0},
};
const Setting dual_settings[] = {
    {"before", -1, 1},
    {"fast", -1, 0},
};

struct Case {
    std::string label;
    std::string file;
    std::vector<std::string> sets;
};

// The admission switch of the first of the scenario's libraries that has
// one; dlopen of the plug-in file gives the instance the kernel runs.
Options options_for(const cellsim::Scenario& sc) {
    Options o;
    for (const std::string& lib : sc.sim.libraries) {
        const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" + cellsim::plugin_file_name(lib);
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            o.tarq = (TarqOptionsFn)dlsym(h, "cellsim_admission_options_tarq");
            if (!o.tarq) o.dual = (DualOptionsFn)dlsym(h, "cellsim_admission_options_dual");
            if (o.any()) return o;
        }
    }
    return o;
}

// The models print their console with printf: it goes to /dev/null while
// a run is timed.
cellsim::RunResults quiet_run(const cellsim::Scenario& sc, double* wall) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
    const auto t0 = std::chrono::steady_clock::now();
    cellsim::RunResults r = cellsim::run_simulation(sc, cellsim::RunOptions{});
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    if (r.status != cellsim::RunStatus::Completed) {
        std::fprintf(stderr, "bench_scenarios: the run did not complete (%s)\n", cellsim::run_status_name(r.status));
        for (const std::string& l : r.error_lines) std::fprintf(stderr, "  %s\n", l.c_str());
        std::exit(1);
    }
    return r;
}

bool same_scalars(const cellsim::RunResults& a, const cellsim::RunResults& b) {
    if (a.scalars.size() != b.scalars.size()) return false;
    for (size_t k = 0; k < a.scalars.size(); k++)
        if (a.scalars[k].name != b.scalars[k].name ||
            std::memcmp(&a.scalars[k].value, &b.scalars[k].value, sizeof(double)) != 0)
            return false;
    return true;
}

// A cell controller scalar by its single-mode name, or by the dual-mode
// name that adds the network type: "newcall_drop" or "newcall_drop(UMTS)".
double scalar(const cellsim::RunResults& r, const std::string& name) {
    for (const auto& s : r.scalars)
        if (s.module == "net.queue" && s.name.rfind(name, 0) == 0 &&
            (s.name.size() == name.size() || s.name[name.size()] == '('))
            return s.value;
    return NAN;
}

void bench_case(const Case& c, int reps) {
    cellsim::Scenario sc = cellsim::load_scenario(c.file);
    for (const std::string& s : c.sets) cellsim::apply_override(sc, s);
    cellsim::Scenario warm = sc;
    warm.sim.duration = std::min(warm.sim.duration, 300.0);
    double wall = 0;
    quiet_run(warm, &wall);  // loads the library, touches the pages
    const Options options = options_for(sc);

    std::vector<Setting> chosen;
    if (options.tarq)
        chosen.assign(std::begin(tarq_settings), std::end(tarq_settings));
    else if (options.dual)
        chosen.assign(std::begin(dual_settings), std::end(dual_settings));
    else
        chosen.push_back({"as built", -1, -1});

    std::printf("%s (%s%s%s)\n", c.label.c_str(), std::filesystem::path(c.file).filename().c_str(),
                c.sets.empty() ? "" : ", ", c.sets.empty() ? "" : c.sets[0].c_str());
    double before_mean = 0;
    cellsim::RunResults first;
    bool have_first = false;
    for (const Setting& s : chosen) {
        if (options.any()) options.set(s.memo, s.reference);
        std::vector<double> walls;
        cellsim::RunResults r;
        for (int i = 0; i < reps; i++) {
            r = quiet_run(sc, &wall);
            walls.push_back(wall);
        }
        double mean = 0, var = 0, best = walls[0];
        for (double w : walls) mean += w / reps;
        for (double w : walls) var += (w - mean) * (w - mean) / (reps > 1 ? reps - 1 : 1);
        for (double w : walls) best = std::min(best, w);
        if (!have_first) {
            first = r;
            have_first = true;
            before_mean = mean;
            std::printf("  %llu events", static_cast<unsigned long long>(r.events));
            const double nd = scalar(r, "newcall_drop"), hd = scalar(r, "handover_drop");
            if (!std::isnan(nd) && !std::isnan(hd)) std::printf(", newcall_drop %.0f, handover_drop %.0f", nd, hd);
            std::printf("\n");
            std::printf("  %-10s %10s %10s %10s %9s %8s\n", "setting", "mean (s)", "sd (s)", "best (s)", "speedup",
                        "results");
        }
        std::printf("  %-10s %10.3f %10.3f %10.3f %8.1fx %8s\n", s.name, mean, std::sqrt(var), best,
                    before_mean / mean, same_scalars(first, r) ? "same" : "DIFFER");
        std::fflush(stdout);
    }
    if (options.any()) options.set(1, 0);  // back to the defaults
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    bool heavy = true;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-heavy")
            heavy = false;
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: bench_scenarios [--reps N] [--no-heavy] [scenario.toml ...]\n");
            return 2;
        } else
            files.push_back(a);
    }
    if (files.empty())
        for (const char* name : {"tarq.toml", "umts.toml", "tarq-dual.toml"}) {
            const std::string f = std::string(CELLSIM_SCENARIOS) + "/" + name;
            if (std::filesystem::exists(f)) files.push_back(f);
        }

    std::vector<Case> cases;
    for (const std::string& f : files) {
        const std::string stem = std::filesystem::path(f).stem().string();
        cases.push_back({stem, f, {}});
        if (heavy) cases.push_back({stem + " at twice the load", f, {"net.source.Call Interarrival Time=exponential (0.5)"}});
    }
    int status = 0;
    for (const Case& c : cases) {
        try {
            bench_case(c, reps);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_scenarios: %s: %s\n", c.label.c_str(), e.what());
            status = 2;
        }
    }
    return status;
}

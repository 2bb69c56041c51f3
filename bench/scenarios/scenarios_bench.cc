// End-to-end wall time of the shipped scenarios through run_simulation,
// settings side by side in one binary, every setting giving the same
// scalars and statistics, bit for bit.
//
// Settings, in order:
//   checked    every fast admission decision also solved exactly and
//              compared, and each cell's kept calls with its subqueue
//              (RunOptions::check_decisions: `run --check-decisions`), the
//              console formatted (into /dev/null): what the check costs
//   by-name    each packet's fields by name (the models' field calls by
//              number take the kernel's by-name path:
//              RunOptions::fields_by_name), the console formatted
//   formatted  fields by resolved number, the console formatted
//   no-console and no console (RunOptions::console_off): what a campaign
//              worker or `cellsim run --console none` runs
// Each case also prints how many decisions each admission route took in
// one run (the plug-in's cellsim_admission_route_counts): from the memo,
// certified, exact.
//
// Cases (by default): the frozen copies of the shipped scenarios in
// tests/fixtures/golden (so added settings in scenarios/ do not move the
// figures), the load campaign's five points, the 256-cell TARQ network at
// 2 and 8 simulated hours, umts.toml and tarq-dual.toml at four times their
// duration. A short warm-up run loads the library first; each setting then
// reports the fastest and the median of repeated runs, and the summary
// gives the by-name/no-console ratios of the medians and of the fastest runs.
//
//   bench_scenarios [--reps N] [--quick] [scenario.toml ...]
//     --quick   the shipped scenarios only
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

using RouteCountsFn = void (*)(long* out, int count);

struct Setting {
    const char* name;
    bool check_decisions;
    bool fields_by_name;
    bool console_off;
};

const Setting settings[] = {
    {"checked", true, false, false},
    {"by-name", false, true, false},
    {"formatted", false, false, false},
    {"no-console", false, false, true},
};

struct Case {
    std::string label;
    std::string file;
    std::vector<std::string> sets;
    double duration_factor = 1;
};

// The route counters of the scenario's model library: dlopen of the
// plug-in file gives the instance the kernel runs.
RouteCountsFn route_counts_for(const cellsim::Scenario& sc) {
    for (const std::string& lib : sc.sim.libraries) {
        const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" + cellsim::plugin_file_name(lib);
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            if (auto fn = (RouteCountsFn)dlsym(h, "cellsim_admission_route_counts")) return fn;
    }
    return nullptr;
}

// The models' console goes to /dev/null while a run is timed (when there
// is one to format).
cellsim::RunResults quiet_run(const cellsim::Scenario& sc, const Setting& setting, double* wall) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
    cellsim::RunOptions opt;
    opt.console_off = setting.console_off;
    opt.fields_by_name = setting.fields_by_name;
    opt.check_decisions = setting.check_decisions;
    const auto t0 = std::chrono::steady_clock::now();
    cellsim::RunResults r = cellsim::run_simulation(sc, opt);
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

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_results(const cellsim::RunResults& a, const cellsim::RunResults& b) {
    if (a.events != b.events || a.scalars.size() != b.scalars.size() || a.statistics.size() != b.statistics.size())
        return false;
    for (size_t k = 0; k < a.scalars.size(); k++)
        if (a.scalars[k].name != b.scalars[k].name || !same_bits(a.scalars[k].value, b.scalars[k].value)) return false;
    for (size_t k = 0; k < a.statistics.size(); k++) {
        const auto &x = a.statistics[k], &y = b.statistics[k];
        if (x.name != y.name || x.count != y.count || !same_bits(x.mean, y.mean) || !same_bits(x.stddev, y.stddev) ||
            !same_bits(x.min, y.min) || !same_bits(x.max, y.max) || !same_bits(x.sum, y.sum) ||
            !same_bits(x.time_weighted_mean, y.time_weighted_mean))
            return false;
    }
    return true;
}

struct Summary {
    std::string label;
    double by_name = NAN, by_name_best = NAN, no_console = NAN, no_console_best = NAN;
    bool same = true;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Summary bench_case(const Case& c, int reps) {
    cellsim::Scenario sc = cellsim::load_scenario(c.file);
    for (const std::string& s : c.sets) cellsim::apply_override(sc, s);
    sc.sim.duration *= c.duration_factor;
    cellsim::Scenario warm = sc;
    warm.sim.duration = std::min(warm.sim.duration, 300.0);
    double wall = 0;
    quiet_run(warm, settings[2], &wall);  // loads the library, touches the pages
    const RouteCountsFn route_counts = route_counts_for(sc);

    Summary sum;
    sum.label = c.label;
    std::printf("%s (%s, %.0f s simulated)\n", c.label.c_str(), std::filesystem::path(c.file).filename().c_str(),
                sc.sim.duration);
    cellsim::RunResults first;
    bool have_first = false;
    for (const Setting& s : settings) {
        std::vector<double> walls;
        cellsim::RunResults r;
        long before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
        for (int i = 0; i < reps; i++) {
            if (route_counts && i == 0) route_counts(before, 3);
            r = quiet_run(sc, s, &wall);
            if (route_counts && i == 0) route_counts(after, 3);
            walls.push_back(wall);
        }
        const double med = median(walls);
        const double best = *std::min_element(walls.begin(), walls.end());
        if (!have_first) {
            first = r;
            have_first = true;
            std::printf("  %llu events\n", static_cast<unsigned long long>(r.events));
            if (route_counts)
                std::printf("  decisions: %ld from the memo, %ld certified, %ld exact\n", after[0] - before[0],
                            after[1] - before[1], after[2] - before[2]);
            std::printf("  %-10s %10s %10s %8s\n", "setting", "best (s)", "median (s)", "results");
        }
        const bool same = same_results(first, r);
        sum.same = sum.same && same;
        std::printf("  %-10s %10.4f %10.4f %8s\n", s.name, best, med, same ? "same" : "DIFFER");
        if (std::strcmp(s.name, "by-name") == 0) {
            sum.by_name = med;
            sum.by_name_best = best;
        }
        if (std::strcmp(s.name, "no-console") == 0) {
            sum.no_console = med;
            sum.no_console_best = best;
        }
        std::fflush(stdout);
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    bool quick = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--quick") quick = true;
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: bench_scenarios [--reps N] [--quick] [scenario.toml ...]\n");
            return 2;
        } else files.push_back(a);
    }

    std::vector<Case> cases;
    const std::string dir = CELLSIM_GOLDEN_SCENARIOS;
    if (files.empty()) {
        for (const char* name : {"tarq", "tarq-linked", "tarq-load", "umts", "tarq-dual"})
            cases.push_back({name, dir + "/" + name + ".toml", {}});
        if (!quick) {
            for (const char* mean : {"900", "1050", "1200", "1350", "1500"})
                cases.push_back({std::string("load point, Call Duration ") + mean,
                                 dir + "/tarq-load.toml",
                                 {std::string("net.source.Call Duration=exponential (") + mean + ")"}});
            const std::vector<std::string> grid = {"net.queue.Network Grid Size=16", "net.source.number of cells=256",
                                                   "net.source.Call Interarrival Time=exponential (0.0625)"};
            cases.push_back({"256 cells, 2 h", dir + "/tarq.toml", grid});
            cases.push_back({"256 cells, 8 h", dir + "/tarq.toml", grid, 4});
            cases.push_back({"umts x4 duration", dir + "/umts.toml", {}, 4});
            cases.push_back({"tarq-dual x4 duration", dir + "/tarq-dual.toml", {}, 4});
        }
    } else {
        for (const std::string& f : files) cases.push_back({std::filesystem::path(f).stem().string(), f, {}});
    }

    std::vector<Summary> sums;
    int status = 0;
    for (const Case& c : cases) {
        try {
            sums.push_back(bench_case(c, reps));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_scenarios: %s: %s\n", c.label.c_str(), e.what());
            status = 2;
        }
    }
    std::printf(
        "\nsummary: wall time of fields by name with a console against fields by number with none (median, and "
        "fastest run), same scalars and "
        "statistics\n");
    std::printf("  %-32s %14s %14s %10s %16s %16s %10s %8s\n", "case", "by-name (s)", "no-console (s)", "speed-up",
                "fastest by-name", "fastest no-cons.", "speed-up", "results");
    for (const Summary& s : sums) {
        std::printf("  %-32s %14.4f %14.4f %9.2fx %16.4f %16.4f %9.2fx %8s\n", s.label.c_str(), s.by_name, s.no_console,
                    s.by_name / s.no_console, s.by_name_best, s.no_console_best, s.by_name_best / s.no_console_best,
                    s.same ? "same" : "DIFFER");
        if (!s.same) status = 1;
    }
    return status;
}

// End-to-end wall time of the shipped scenarios through run_simulation,
// before and after in one binary: each earlier way of deciding and
// printing is still selectable through the plug-ins' test switches, and
// every setting must give the same scalars and statistics, bit for bit.
//
// Settings, in order:
//   reference  (--reference only; slow) the straight transcriptions of the
//              inversion and the power product, no memo, subqueue reads
//   earlier    fast arithmetic and the decision memo, a full inversion per
//              missing decision, every decision and timer search reading
//              the cell's subqueue and each packet's fields by name (the
//              models' field calls by number take the kernel's by-name
//              path: RunOptions::fields_by_name), and the console
//              formatted (into /dev/null): what `--console none` cost
//              before
//   kept       the kept cell calls (cellctl/cell_calls.h), and fields by
//              resolved number from here on
//   appends    and, in TARQ_subnet-scenario1, missing decisions through
//              the inverse kept for appended calls (cellctl/inverse_append.h)
//   shared     and the systems inverted by their shared rows, never formed
//              in full (cellctl/matrix_inverse_groups.h)
//   boundary   and, in UMTSandTARQ_subnet-scenario1, each cell's
//              elimination kept at its class boundary for the next decision
//   certified  and the decisions that want no powers taken by the certified
//              decision where it decides (cellctl/admission_certified.h)
//   now        and no console (RunOptions::console_off): what a campaign
//              worker or `cellsim run --console none` runs
//
// Cases (by default): the frozen copies of the shipped scenarios in
// tests/fixtures/golden (so added settings in scenarios/ do not move the
// figures), the load campaign's five points, the 256-cell TARQ network at
// 2 and 8 simulated hours, umts.toml and tarq-dual.toml at four times their
// duration. A short warm-up run loads the library first; each setting then
// reports the fastest and the median of repeated runs, and the summary
// gives the earlier/now ratios of the medians and of the fastest runs.
//
//   bench_scenarios [--reps N] [--reference] [--quick] [scenario.toml ...]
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

using TarqOptionsFn = void (*)(int memo, int reference_arithmetic);
using DualOptionsFn = void (*)(int reference_arithmetic);
using CellCallsFn = void (*)(int kept, int check);
using AppendsFn = void (*)(int appends);
using SharedRowsFn = void (*)(int on);

struct Setting {
    const char* name;
    int memo;  // TARQ library only
    int reference;
    int kept;
    int appends;
    int shared_rows;
    bool console_off;
    bool fields_by_name = false;
};

const Setting reference_setting = {"reference", 0, 1, 0, 0, 0, false};
const Setting settings[] = {
    {"earlier", 1, 0, 0, 0, 0, false, true},
    {"kept", 1, 0, 1, 0, 0, false},
    {"appends", 1, 0, 1, 1, 0, false},
    {"shared", 1, 0, 1, 1, 1, false},
    {"boundary", 1, 0, 1, 1, 2, false},
    {"certified", 1, 0, 1, 1, 3, false},
    {"now", 1, 0, 1, 1, 3, true},
};
const Setting& now_setting = settings[6];

// The switches of the scenario's model library.
struct Switches {
    TarqOptionsFn tarq = nullptr;
    DualOptionsFn dual = nullptr;
    CellCallsFn cell_calls = nullptr;
    AppendsFn appends = nullptr;
    SharedRowsFn shared_rows = nullptr;
    bool any() const { return tarq || dual; }
    void set(const Setting& s) const {
        if (tarq) tarq(s.memo, s.reference);
        if (appends) appends(s.appends);
        if (shared_rows) shared_rows(s.shared_rows);
        if (dual) dual(s.reference);
        if (cell_calls) cell_calls(s.kept, 0);
    }
    void defaults() const { set(now_setting); }
};

struct Case {
    std::string label;
    std::string file;
    std::vector<std::string> sets;
    double duration_factor = 1;
};

// dlopen of the plug-in file gives the instance the kernel runs.
Switches switches_for(const cellsim::Scenario& sc) {
    Switches o;
    for (const std::string& lib : sc.sim.libraries) {
        const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" + cellsim::plugin_file_name(lib);
        if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            o.tarq = (TarqOptionsFn)dlsym(h, "cellsim_admission_options_tarq");
            if (!o.tarq) o.dual = (DualOptionsFn)dlsym(h, "cellsim_admission_options_dual");
            o.cell_calls = (CellCallsFn)dlsym(h, "cellsim_cell_calls_options");
            o.appends = (AppendsFn)dlsym(h, "cellsim_admission_memo_appends");
            o.shared_rows = (SharedRowsFn)dlsym(h, "cellsim_admission_shared_rows");
            if (o.any()) return o;
        }
    }
    return o;
}

// The models' console goes to /dev/null while a run is timed (when there
// is one to format).
cellsim::RunResults quiet_run(const cellsim::Scenario& sc, bool console_off, double* wall,
                              bool fields_by_name = false) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
    cellsim::RunOptions opt;
    opt.console_off = console_off;
    opt.fields_by_name = fields_by_name;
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
    double earlier = NAN, earlier_best = NAN, now = NAN, now_best = NAN;
    bool same = true;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

Summary bench_case(const Case& c, int reps, bool with_reference) {
    cellsim::Scenario sc = cellsim::load_scenario(c.file);
    for (const std::string& s : c.sets) cellsim::apply_override(sc, s);
    sc.sim.duration *= c.duration_factor;
    cellsim::Scenario warm = sc;
    warm.sim.duration = std::min(warm.sim.duration, 300.0);
    double wall = 0;
    quiet_run(warm, false, &wall);  // loads the library, touches the pages
    const Switches sw = switches_for(sc);

    std::vector<Setting> chosen;
    if (sw.any()) {
        if (with_reference) chosen.push_back(reference_setting);
        chosen.insert(chosen.end(), std::begin(settings), std::end(settings));
    } else {
        chosen.push_back({"as built", -1, -1, -1, -1, -1, false});
    }

    Summary sum;
    sum.label = c.label;
    std::printf("%s (%s, %.0f s simulated)\n", c.label.c_str(), std::filesystem::path(c.file).filename().c_str(),
                sc.sim.duration);
    cellsim::RunResults first;
    bool have_first = false;
    for (const Setting& s : chosen) {
        if (sw.any()) sw.set(s);
        std::vector<double> walls;
        cellsim::RunResults r;
        for (int i = 0; i < reps; i++) {
            r = quiet_run(sc, s.console_off, &wall, s.fields_by_name);
            walls.push_back(wall);
        }
        const double med = median(walls);
        const double best = *std::min_element(walls.begin(), walls.end());
        if (!have_first) {
            first = r;
            have_first = true;
            std::printf("  %llu events\n", static_cast<unsigned long long>(r.events));
            std::printf("  %-10s %10s %10s %8s\n", "setting", "best (s)", "median (s)", "results");
        }
        const bool same = same_results(first, r);
        sum.same = sum.same && same;
        std::printf("  %-10s %10.4f %10.4f %8s\n", s.name, best, med, same ? "same" : "DIFFER");
        if (std::strcmp(s.name, "earlier") == 0 || std::strcmp(s.name, "as built") == 0) {
            sum.earlier = med;
            sum.earlier_best = best;
        }
        if (std::strcmp(s.name, "now") == 0 || std::strcmp(s.name, "as built") == 0) {
            sum.now = med;
            sum.now_best = best;
        }
        std::fflush(stdout);
    }
    if (sw.any()) sw.defaults();
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    bool with_reference = false;
    bool quick = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--reference") with_reference = true;
        else if (a == "--quick") quick = true;
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: bench_scenarios [--reps N] [--reference] [--quick] [scenario.toml ...]\n");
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
            sums.push_back(bench_case(c, reps, with_reference));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "bench_scenarios: %s: %s\n", c.label.c_str(), e.what());
            status = 2;
        }
    }
    std::printf(
        "\nsummary: wall time of the earlier way and now (median, and fastest run), same scalars and "
        "statistics\n");
    std::printf("  %-32s %12s %12s %10s %12s %12s %10s %8s\n", "case", "earlier (s)", "now (s)", "speed-up",
                "fastest then", "fastest now", "speed-up", "results");
    for (const Summary& s : sums) {
        std::printf("  %-32s %12.4f %12.4f %9.2fx %12.4f %12.4f %9.2fx %8s\n", s.label.c_str(), s.earlier, s.now,
                    s.earlier / s.now, s.earlier_best, s.now_best, s.earlier_best / s.now_best,
                    s.same ? "same" : "DIFFER");
        if (!s.same) status = 1;
    }
    return status;
}

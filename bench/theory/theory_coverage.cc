// Coverage of the whole-second theory: G groups of R replications of one
// TARQ cell with short calls and no handovers (tests/fixtures/report/
// short_calls.toml, "exponential (5)" calls), each group's Student-t 95 %
// interval of the windowed new-call blocking against the product form at
// the model's load (arrivals x the whole-second mean, exact) and at the
// nominal load (arrivals x 5 s). The first must hold in 95 % of the groups
// within the binomial range; the second in none. Seeds come from splitmix64
// as a campaign's do.
//
//   bench_theory_coverage [GROUPS] [REPLICATIONS] [DURATION_S] [VALUES_FILE]   (default 100 6 20000)
//
// VALUES_FILE: every run's blocking, one line per group.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cellsim/scenario.h"
#include "common/splitmix64.h"
#include "cellsim/simulation.h"
#include "report/scenario_theory.h"
#include "theory/admission_region.h"

using namespace cellsim;

namespace {

double scalar(const RunResults& r, const std::string& name) {
    for (const ScalarRecord& s : r.scalars)
        if (s.module == "net.queue" && s.name == name) return s.value;
    return NAN;
}

// The Student-t quantile t(0.975, dof) for small dof; the normal beyond.
double t975(int dof) {
    static const double q[] = {0,     12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                               2.201, 2.179,  2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086};
    return dof <= 20 ? q[dof] : 1.96;
}

}  // namespace

int main(int argc, char** argv) {
    const int groups = argc > 1 ? std::atoi(argv[1]) : 100;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 6;
    const double duration = argc > 3 ? std::atof(argv[3]) : 20000;
    if (groups < 1 || reps < 2 || !(duration > 100)) {
        std::fprintf(stderr, "usage: bench_theory_coverage [GROUPS >= 1] [REPLICATIONS >= 2] [DURATION_S > 100]\n");
        return 2;
    }
    FILE* values = argc > 4 ? std::fopen(argv[4], "w") : nullptr;
    Scenario sc = load_scenario(std::string(CELLSIM_TEST_FIXTURES) + "/report/short_calls.toml");
    sc.sim.duration = duration;
    const report::ScenarioTheory th = report::scenario_theory(sc);
    const std::vector<int> region = theory::region_limits(
        theory::open_admission_test(*theory::find_admission_test("tarq"), {}, CELLSIM_PLUGIN_DIR));
    const double exact = report::theory_blocking(th, region);
    const double nominal = theory::product_form_blocking(region, {42.0, 28.0}).overall;
    int held_exact = 0, held_nominal = 0;
    std::vector<double> all;
    uint64_t seeds = 1;  // mixed, as a campaign derives its replications' seeds
    for (int g = 0; g < groups; ++g) {
        std::vector<double> b;
        for (int k = 0; k < reps; ++k) {
            sc.sim.seed = splitmix64_next(seeds) >> 1;
            RunOptions opt;
            opt.console_off = true;
            const RunResults r = run_simulation(sc, opt);
            if (r.status != RunStatus::Completed) {
                std::fprintf(stderr, "run with seed %llu failed\n", (unsigned long long)sc.sim.seed);
                return 1;
            }
            b.push_back(scalar(r, "newcall_drop (window)") /
                        scalar(r, "Input Stream 0.Packets Received (packets) (window)"));
        }
        all.insert(all.end(), b.begin(), b.end());
        if (values) {
            for (double v : b) std::fprintf(values, "%.17g ", v);
            std::fprintf(values, "\n");
        }
        double mean = 0, ss = 0;
        for (double v : b) mean += v / reps;
        for (double v : b) ss += (v - mean) * (v - mean);
        const double half = t975(reps - 1) * std::sqrt(ss / (reps - 1) / reps);
        held_exact += std::fabs(mean - exact) <= half;
        held_nominal += std::fabs(mean - nominal) <= half;
    }
    // The binomial range of 95 % coverage: 95 % +- 1.96 sqrt(0.95 0.05 / G).
    const double spread = 1.96 * std::sqrt(0.95 * 0.05 / groups);
    std::printf("%d groups of %d runs of %g s; whole-second theory %.6g, nominal %.6g\n", groups, reps, duration, exact,
                nominal);
    std::printf("95%% intervals holding the whole-second theory: %d (%.1f %%; binomial range %.1f to %.1f %%)\n",
                held_exact, 100.0 * held_exact / groups, 100 * (0.95 - spread), 100 * std::fmin(1.0, 0.95 + spread));
    std::printf("95%% intervals holding the nominal theory:      %d (%.1f %%)\n", held_nominal,
                100.0 * held_nominal / groups);
    double grand = 0, ss = 0;
    for (double v : all) grand += v / all.size();
    for (double v : all) ss += (v - grand) * (v - grand);
    const double se = std::sqrt(ss / (all.size() - 1) / all.size());
    std::printf("all %zu runs: mean %.6g, standard error %.3g: %.2f standard errors from the whole-second theory\n",
                all.size(), grand, se, (grand - exact) / se);
    if (values) std::fclose(values);
    return 0;
}

// The coverage experiment of `cellsim dimension`: one TARQ cell without
// handovers, dimensioned for "blocking probability<=B" by the search the
// command runs, in this process. Replication k of every load runs with the
// campaign's seed of replication k (common random numbers, as a campaign's
// runs do). The exact root is the load at which the product-form blocking
// over the cell's admission region, at the models' whole-second holding
// times, is B. Shared by the suite's lean test and bench/dimension.
#ifndef CELLSIM_TESTS_CAMPAIGN_DIMENSION_COVERAGE_H
#define CELLSIM_TESTS_CAMPAIGN_DIMENSION_COVERAGE_H

#include <map>
#include <utility>

#include "campaign/dimension_search.h"
#include "campaign/seed.h"
#include "loss_coverage.h"

namespace dimension_coverage {

using namespace loss_coverage;
namespace cc = cellsim::campaign;

struct Experiment {
    LossSetup setup;  // erlangs set per point
    double bound = 0.02;
    double lo = 50, hi = 75, precision = 0.5;
};

inline Experiment one_cell(const std::string& base, double run, double warmup) {
    Experiment e;
    e.setup.base = base;
    e.setup.grid = 1;
    e.setup.duration = 100;  // short calls: short runs reach steady state
    e.setup.run = run;
    e.setup.warmup = warmup;
    return e;
}

// The nominal Erlangs at which the exact blocking is the bound.
inline double exact_root(const Experiment& e, const std::string& plugin_dir) {
    double a = e.lo, b = e.hi;
    for (int i = 0; i < 80; ++i) {
        LossSetup s = e.setup;
        s.erlangs = (a + b) / 2;
        (exact_blocking(s, plugin_dir) <= e.bound ? a : b) = s.erlangs;
    }
    return (a + b) / 2;
}

// One dimensioning from `base_seed`; runs counts the replications run
// (each (load, replication) once, as the campaign database keeps them).
inline cc::DimensionResult dimension(const Experiment& e, uint64_t base_seed, int64_t& runs,
                                     std::optional<double> start = std::nullopt) {
    std::map<std::pair<double, int64_t>, double> done;
    auto evaluate = [&](const std::vector<double>& xs, int64_t reps) {
        std::vector<std::vector<double>> v(xs.size());
        for (size_t j = 0; j < xs.size(); ++j)
            for (int64_t k = 0; k < reps; ++k) {
                auto [it, fresh] = done.try_emplace({xs[j], k}, 0.0);
                if (fresh) {
                    LossSetup s = e.setup;
                    s.erlangs = xs[j];
                    it->second = replicate(scenario(s), cc::replication_seed(base_seed, k)).value;
                    ++runs;
                }
                v[j].push_back(it->second);
            }
        return v;
    };
    cc::DimensionSearchOptions o;
    o.lo = e.lo;
    o.hi = e.hi;
    o.precision = e.precision;
    o.start = start;
    return cc::dimension_search(cc::DimensionTarget{"blocking probability", true, e.bound}, o, evaluate);
}

}  // namespace dimension_coverage

#endif

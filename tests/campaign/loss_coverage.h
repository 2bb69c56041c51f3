// Coverage experiments for the intervals: replications of TARQ cells
// without handovers, run in this process, and the exact blocking they must
// cover, from the product form over the cells' admission region (exact for
// Poisson arrivals whatever the holding times). The models cut durations
// to whole seconds: an "exponential (X)" call holds 1/(e^(1/X) - 1) s on
// average. Shared by the coverage tests and the long version in bench/.
#ifndef CELLSIM_TESTS_CAMPAIGN_LOSS_COVERAGE_H
#define CELLSIM_TESTS_CAMPAIGN_LOSS_COVERAGE_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <boost/math/distributions/binomial.hpp>
#include <fmt/format.h>

#include "analysis/derived_metrics.h"
#include "campaign/point_interval.h"
#include "campaign/precision_target.h"
#include "cellsim/scenario.h"
#include "cellsim/simulation.h"
#include "steady/run_analysis.h"
#include "theory/admission_region.h"
#include "theory/loss_formula.h"

namespace loss_coverage {

using namespace cellsim;

// Cells offered `erlangs` each (of the nominal duration), calls of mean
// `duration` s, no handovers; the cells share one source as the shipped
// network does. `series` > 0 samples the counters for batch means.
struct LossSetup {
    std::string base;  // a scenario file with "blocking probability" declared over the window
    int grid = 1;
    double erlangs = 70;
    double duration = 1000;  // nominal call duration, seconds
    double run = 40000;      // simulated seconds
    double warmup = 5000;
    double series = 0;
};

inline Scenario scenario(const LossSetup& s) {
    Scenario sc = load_scenario(s.base);
    const int cells = s.grid * s.grid;
    const double interarrival = s.duration / (s.erlangs * cells);
    set_path(sc, "net.source.Call Interarrival Time", Value{fmt::format("exponential ({:.17g})", interarrival)});
    set_path(sc, "net.source.Call Duration", Value{fmt::format("exponential ({:.17g})", s.duration)});
    set_path(sc, "net.queue.Handover Time", Value{std::string("constant (1e10)")});
    sc.sim.duration = s.run;
    sc.sim.warmup = s.warmup;
    sc.sim.warmup_auto = false;
    sc.sim.series_interval = s.series;
    return sc;
}

// The mean of a whole-second "exponential (X)" duration.
inline double whole_second_mean(double x) { return 1 / std::expm1(1 / x); }

// The exact blocking of one arrival, over every cell.
inline double exact_blocking(const LossSetup& s, const std::string& plugin_dir) {
    static const std::vector<int> limits = theory::region_limits(
        theory::open_admission_test(*theory::find_admission_test("tarq"), {}, plugin_dir));
    const double load = s.erlangs * whole_second_mean(s.duration) / s.duration;
    // 60 % of the calls are of the other class.
    return theory::product_form_blocking(limits, {0.6 * load, 0.4 * load}).overall;
}

// The expected number of refused calls over the window.
inline double exact_refusals(const LossSetup& s, const std::string& plugin_dir) {
    const double rate = s.erlangs * s.grid * s.grid / s.duration;
    return rate * (s.run - s.warmup) * exact_blocking(s, plugin_dir);
}

struct Replication {
    double events = 0, trials = 0, value = 0;  // "blocking probability" and its counts
    std::vector<double> event_batches;         // "blocking probability (events) (batch means)"
    std::vector<double> value_batches;         // "blocking probability (batch means)"
};

// One run as `cellsim run` analyses it.
inline Replication replicate(Scenario sc, uint64_t seed) {
    sc.sim.seed = seed;
    RunOptions opt;
    opt.console_off = true;
    RunResults r = run_simulation(sc, opt);
    if (r.status != RunStatus::Completed) throw std::runtime_error(fmt::format("seed {}: run failed", seed));
    steady::analyse_run(sc, r);
    const analysis::DerivedMetrics metrics(sc.metrics);
    Replication out;
    for (const DerivedScalar& d : metrics.evaluate(r.scalars)) {
        if (d.name == "blocking probability") out.value = d.value;
        if (d.name == "blocking probability (events)") out.events = d.value;
        if (d.name == "blocking probability (trials)") out.trials = d.value;
    }
    steady::add_batch_means(r, metrics);
    for (const VectorRecord& v : r.vectors)
        if (v.name == std::string("blocking probability (events)") + steady::batch_suffix) out.event_batches = v.values;
        else if (v.name == std::string("blocking probability") + steady::batch_suffix) out.value_batches = v.values;
    return out;
}

// One point of a --until sweep, replicated by the sweep's own rule
// (next_replications, at most 100) from `min_reps` until it stops; seeds
// are taken from `seed` on.
struct StoppedPoint {
    campaign::PointInterval interval;
    int64_t replications = 0;
};
inline StoppedPoint replicate_until(const Scenario& sc, const std::vector<campaign::PrecisionTarget>& targets,
                                    int64_t min_reps, uint64_t& seed) {
    std::vector<double> values;
    campaign::EventCounts counts;
    for (int64_t reps = std::max<int64_t>(min_reps, 2);;) {
        while (static_cast<int64_t>(values.size()) < reps) {
            const Replication r = replicate(sc, seed++);
            values.push_back(r.value);
            counts.events.push_back(r.events);
            counts.trials.push_back(r.trials);
        }
        campaign::PointInterval iv = campaign::point_interval(values, 0.95, counts);
        const int64_t next = campaign::next_replications(targets, {iv.summary}, reps, min_reps, 100);
        if (next == reps) return {std::move(iv), reps};
        reps = next;
    }
}

// How often an interval held the exact value, with the two-sided 95 %
// Clopper-Pearson range of that rate.
struct Coverage {
    int held = 0, tries = 0;
    void add(bool h) {
        held += h;
        ++tries;
    }
    double rate() const { return tries ? double(held) / tries : NAN; }
    double lo() const {
        using boost::math::binomial_distribution;
        return held == 0 ? 0 : binomial_distribution<>::find_lower_bound_on_p(tries, held, 0.025);
    }
    double hi() const {
        using boost::math::binomial_distribution;
        return held == tries ? 1 : binomial_distribution<>::find_upper_bound_on_p(tries, held, 0.025);
    }
    // Whether `level` lies in the range: the coverage is consistent with it.
    bool holds(double level) const { return lo() <= level && level <= hi(); }
    std::string str() const {
        return fmt::format("{}/{} = {:.3f} (95 % range {:.3f} to {:.3f})", held, tries, rate(), lo(), hi());
    }
};

}  // namespace loss_coverage

#endif

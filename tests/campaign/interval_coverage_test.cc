// How often the intervals hold the exact value of a TARQ cell without
// handovers (the product form over its admission region, whole-second
// holding times), over many seeds: each interval kind within the binomial
// range of its 95 % level. Lean versions for the suite (calls of 100 s,
// so short runs reach steady state); bench/intervals has the long ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "campaign/point_interval.h"
#include "campaign/precision_target.h"
#include "loss_coverage.h"

using namespace loss_coverage;
namespace cc = cellsim::campaign;

namespace {
const std::string one_cell = std::string(CELLSIM_TEST_FIXTURES) + "/steady/single_cell.toml";
const std::string shipped = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml";

bool holds(const cc::PointInterval& iv, double exact) { return iv.summary.ci_lo <= exact && exact <= iv.summary.ci_hi; }
}  // namespace

// One run's interval of its refusal count: the batch values of a count are
// on the scale of the run's total, so their interval is the total's (taken
// as per-batch counts, it was 20 times too narrow and held 8 % of the time).
TEST(IntervalCoverage, OneRunsCountHoldsTheExpectedCount) {
    LossSetup s;
    s.base = one_cell;
    s.erlangs = 70;
    s.duration = 100;
    s.run = 41000;  // 20 batches of 2000 s, 20 holding times each
    s.warmup = 1000;
    s.series = 20;
    const Scenario sc = scenario(s);
    const double expected = exact_refusals(s, CELLSIM_PLUGIN_DIR);
    LossSetup nominal = s;
    nominal.duration = 1000;  // 69.965 Erlangs held: as `cellsim capacity --offered 42,28` prints
    ASSERT_NEAR(exact_blocking(nominal, CELLSIM_PLUGIN_DIR), 0.0466, 0.001);
    ASSERT_NEAR(expected, 0.7 * 40000 * exact_blocking(s, CELLSIM_PLUGIN_DIR), 1e-9 * expected);
    Coverage c, per_batch;
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        const Replication r = replicate(sc, seed);
        ASSERT_EQ(r.event_batches.size(), 20u);
        const cc::PointInterval iv = cc::point_interval({r.events}, 0.95, std::nullopt, &r.event_batches);
        c.add(holds(iv, expected));
        // The half-width of per-batch counts around the run's total.
        per_batch.add(std::fabs(r.events - expected) <= iv.summary.halfwidth / 20);
    }
    EXPECT_TRUE(c.holds(0.95)) << c.str();
    EXPECT_LT(per_batch.hi(), 0.2) << per_batch.str();
    std::printf("one run's count: %s\n", c.str().c_str());
}

// Blocking near 1e-4 with a few events per campaign, which come in clumps
// (variance over mean of a run's count 4.7 to 5.7): the shipped 4 x 4
// network at three loads of one campaign, ten replications each, as
// `results` gives them (the campaign's dispersion for the points that
// cannot show theirs). The t interval with the zero-event bound on all
// trials holds 0.80, 0.86 and 0.92 of the time here.
TEST(IntervalCoverage, SmallProbabilitiesHoldTheirLevel) {
    const std::vector<double> loads{48.5, 50, 51.5};
    std::vector<LossSetup> setups;
    std::vector<Scenario> scenarios;
    for (double load : loads) {
        LossSetup s;
        s.base = shipped;
        s.grid = 4;
        s.erlangs = load;
        s.duration = 100;
        s.run = 1500;
        s.warmup = 500;
        setups.push_back(s);
        scenarios.push_back(scenario(s));
    }
    const int reps = 10, campaigns = 100;
    std::vector<Coverage> c(loads.size()), t_only(loads.size());
    std::vector<double> events(loads.size());
    for (int k = 0; k < campaigns; ++k) {
        std::vector<cc::EventCounts> counts(loads.size());
        std::vector<std::vector<double>> values(loads.size());
        cc::Dispersion d;
        for (size_t l = 0; l < loads.size(); ++l) {
            for (int i = 0; i < reps; ++i) {
                // A sweep's seeds: the same per replication at every point.
                const Replication r = replicate(scenarios[l], 1 + static_cast<uint64_t>(k * reps + i));
                counts[l].events.push_back(r.events);
                counts[l].trials.push_back(r.trials);
                values[l].push_back(r.value);
                events[l] += r.events;
            }
            d.add(cc::event_dispersion(counts[l]));
        }
        for (size_t l = 0; l < loads.size(); ++l) {
            const double exact = exact_blocking(setups[l], CELLSIM_PLUGIN_DIR);
            c[l].add(holds(cc::point_interval(values[l], 0.95, counts[l], nullptr, d), exact));
            // The replications' spread alone, and the bound on all trials for no event.
            const cc::PointInterval t = cc::point_interval(values[l], 0.95);
            t_only[l].add(counts[l].pooled_events() == 0
                              ? exact <= cc::binomial_upper_bound(counts[l].pooled_trials(), 0, 0.95)
                              : std::max(0.0, t.summary.ci_lo) <= exact && exact <= t.summary.ci_hi);
        }
    }
    for (size_t l = 0; l < loads.size(); ++l) {
        SCOPED_TRACE(loads[l]);
        // Few events per campaign: the regime where the t interval fails.
        EXPECT_LT(events[l] / campaigns, 40);
        EXPECT_TRUE(c[l].holds(0.95) || c[l].lo() > 0.95)
            << c[l].str() << " at exact " << exact_blocking(setups[l], CELLSIM_PLUGIN_DIR);
        std::printf("%g Erlangs (exact %.3g, %.1f events per campaign): %s; t alone %s\n", loads[l],
                    exact_blocking(setups[l], CELLSIM_PLUGIN_DIR), events[l] / campaigns, c[l].str().c_str(),
                    t_only[l].str().c_str());
    }
    EXPECT_LT(t_only[0].hi(), 0.95) << "the regime must be one where the spread alone fails: " << t_only[0].str();
}

// --until by the sweep's own rule: a target a few replications meet, so
// that stopping at the first narrow-looking interval has room to pick the
// replications whose spread happens to look small. Judged from the default
// minimum, the intervals of the points where it stops hold their level;
// judged from 2 replications on, they do not.
TEST(IntervalCoverage, PrecisionTargetsStopWithIntervalsThatHoldTheirLevel) {
    LossSetup s;
    s.base = one_cell;
    s.erlangs = 75;
    s.duration = 100;
    s.run = 3000;
    s.warmup = 500;
    const Scenario sc = scenario(s);
    const double exact = exact_blocking(s, CELLSIM_PLUGIN_DIR);
    const std::vector<cc::PrecisionTarget> targets{
        cc::PrecisionTarget::parse("blocking probability:relhalfwidth<=0.2")};
    auto coverage = [&](int64_t min_reps) {
        Coverage c;
        uint64_t seed = 1;
        for (int k = 0; k < 200; ++k) {
            const StoppedPoint p = replicate_until(sc, targets, min_reps, seed);
            EXPECT_TRUE(targets[0].met(p.interval.summary, min_reps)) << "stopped at " << p.replications << " unmet";
            c.add(holds(p.interval, exact));
        }
        return c;
    };
    const Coverage judged = coverage(cc::default_min_reps), early = coverage(2);
    EXPECT_TRUE(judged.holds(0.95)) << judged.str();
    EXPECT_LT(early.hi(), 0.95) << early.str();
    std::printf("--until from %lld replications: %s; from 2: %s\n", static_cast<long long>(cc::default_min_reps),
                judged.str().c_str(), early.str().c_str());
}

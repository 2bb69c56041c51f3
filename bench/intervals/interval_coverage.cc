// How often the intervals hold the exact value: TARQ cells without
// handovers (their blocking exact from the product form over the admission
// region, with the models' whole-second holding times), many independent
// copies of each experiment, each figure with its 95 % binomial range.
// The long version of tests/campaign/interval_coverage_test.cc.
//
//   bench_interval_coverage small [--campaigns N] [--loads L,...] [--dump DIR | --from DIR]
//       blocking near 1e-5: the shipped 4 x 4 network without handovers at
//       45, 46.25 and 47.5 Erlangs per cell, 10 replications of 40000 s per
//       point, N campaigns (default 200) of the three points; the interval
//       `results` gives each point, with the campaign's dispersion, and
//       per point alone. --dump writes every run's counts, --from reads them.
//   bench_interval_coverage until [--campaigns N] [--min-reps M,...]
//       --until blocking probability:relhalfwidth<=0.05 over a pool of
//       replications of one cell at 75 Erlangs, replayed by the sweep's own
//       rule (next_replications) from disjoint stretches of the pool, for
//       each minimum number of replications (default 2,5,10,20)
//   bench_interval_coverage counts [--runs N]
//       one run's interval of its refusal count (batch means of
//       "blocking probability (events)") against the expected count
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "analysis/batch_means.h"
#include "campaign/point_interval.h"
#include "campaign/precision_target.h"
#include "loss_coverage.h"

using namespace loss_coverage;
namespace cc = cellsim::campaign;
namespace analysis = cellsim::analysis;

namespace {

std::string arg(int argc, char** argv, const std::string& name, const std::string& def) {
    for (int i = 2; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return def;
}

std::vector<double> list(const std::string& text) {
    std::vector<double> out;
    std::stringstream in(text);
    for (std::string x; std::getline(in, x, ',');) out.push_back(std::stod(x));
    return out;
}

const std::string shipped = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml";
const std::string one_cell = std::string(CELLSIM_SOURCE_DIR) + "/tests/fixtures/steady/single_cell.toml";

int small(int argc, char** argv) {
    const int campaigns = std::stoi(arg(argc, argv, "--campaigns", "200"));
    const std::string dump = arg(argc, argv, "--dump", ""), from = arg(argc, argv, "--from", "");
    const int reps = 10;
    const std::vector<double> loads = list(arg(argc, argv, "--loads", "45,46.25,47.5"));
    std::vector<LossSetup> setups;
    std::vector<std::vector<Replication>> runs(loads.size());
    for (size_t l = 0; l < loads.size(); ++l) {
        LossSetup s;
        s.base = shipped;
        s.grid = 4;
        s.erlangs = loads[l];
        s.run = 40000;
        s.warmup = 5000;
        setups.push_back(s);
        const std::string file = (from.empty() ? dump : from) + fmt::format("/counts-{:g}.txt", loads[l]);
        if (!from.empty()) {
            std::ifstream in(file);
            Replication r;
            while (in >> r.events >> r.trials) {
                r.value = r.events / r.trials;
                runs[l].push_back(r);
            }
        } else {
            const Scenario sc = scenario(s);
            for (int i = 0; i < campaigns * reps; ++i)
                runs[l].push_back(replicate(sc, 1 + static_cast<uint64_t>(i)));  // a sweep's seeds: per replication
            if (!dump.empty()) {
                std::ofstream out(file);
                for (const Replication& r : runs[l]) out << r.events << " " << r.trials << "\n";
            }
        }
    }
    std::vector<Coverage> old_rule(loads.size()), point(loads.size()), campaign(loads.size());
    std::vector<double> dispersion_sum(loads.size());
    const int n = static_cast<int>(runs[0].size()) / reps;
    for (int c = 0; c < n; ++c) {
        std::vector<cc::EventCounts> counts(loads.size());
        std::vector<std::vector<double>> values(loads.size());
        cc::Dispersion d;
        for (size_t l = 0; l < loads.size(); ++l) {
            for (int k = 0; k < reps; ++k) {
                const Replication& r = runs[l][c * reps + k];
                counts[l].events.push_back(r.events);
                counts[l].trials.push_back(r.trials);
                values[l].push_back(r.value);
            }
            d.add(cc::event_dispersion(counts[l]));
        }
        for (size_t l = 0; l < loads.size(); ++l) {
            const double exact = exact_blocking(setups[l], CELLSIM_PLUGIN_DIR);
            auto holds = [&](const cc::PointInterval& iv) {
                return iv.summary.ci_lo <= exact && exact <= iv.summary.ci_hi;
            };
            // The interval without counts but the zero-event bound on all trials.
            cc::EventCounts zero_only = counts[l];
            cc::PointInterval plain = cc::point_interval(values[l], 0.95);
            if (counts[l].pooled_events() == 0) plain = cc::point_interval(values[l], 0.95, zero_only);
            else plain.summary.ci_lo = std::max(0.0, plain.summary.ci_lo);
            old_rule[l].add(holds(plain));
            point[l].add(holds(cc::point_interval(values[l], 0.95, counts[l])));
            campaign[l].add(holds(cc::point_interval(values[l], 0.95, counts[l], nullptr, d)));
        }
    }
    for (size_t l = 0; l < loads.size(); ++l) {
        double m = 0, v = 0;
        for (const Replication& r : runs[l]) m += r.events;
        m /= runs[l].size();
        for (const Replication& r : runs[l]) v += (r.events - m) * (r.events - m);
        v /= runs[l].size() - 1;
        std::printf("%g Erlangs: exact %.4g, %.3f events per run, variance/mean %.2f\n", loads[l],
                    exact_blocking(setups[l], CELLSIM_PLUGIN_DIR), m, v / m);
        std::printf("  t and the zero-event bound on all trials:   %s\n", old_rule[l].str().c_str());
        std::printf("  results' interval, the point's own counts:  %s\n", point[l].str().c_str());
        std::printf("  results' interval, the campaign's clumping: %s\n", campaign[l].str().c_str());
    }
    return 0;
}

int until(int argc, char** argv) {
    const int campaigns = std::stoi(arg(argc, argv, "--campaigns", "300"));
    const std::vector<double> minimums = list(arg(argc, argv, "--min-reps", "2,5,10,20"));
    LossSetup s;
    s.base = one_cell;
    s.erlangs = 75;
    s.duration = 100;
    s.run = 12000;
    s.warmup = 1000;
    const Scenario sc = scenario(s);
    const double exact = exact_blocking(s, CELLSIM_PLUGIN_DIR);
    const std::vector<cc::PrecisionTarget> targets{
        cc::PrecisionTarget::parse("blocking probability:relhalfwidth<=0.05")};
    uint64_t seed = 1;
    std::printf("one cell, 75 Erlangs of 100 s calls, runs of %g s: exact blocking %.5g; target %s\n", s.run, exact,
                targets[0].str().c_str());
    for (double m : minimums) {
        const int64_t min_reps = static_cast<int64_t>(m);
        Coverage all, at_min;
        double total = 0;
        for (int c = 0; c < campaigns; ++c) {
            const StoppedPoint p = replicate_until(sc, targets, min_reps, seed);
            const bool h = p.interval.summary.ci_lo <= exact && exact <= p.interval.summary.ci_hi;
            all.add(h);
            if (p.replications == std::max<int64_t>(min_reps, 2)) at_min.add(h);
            total += static_cast<double>(p.replications);
        }
        std::printf("  --min-reps %3lld: coverage %s; mean %.1f replications; stopped at the minimum %s\n",
                    static_cast<long long>(min_reps), all.str().c_str(), total / campaigns, at_min.str().c_str());
    }
    return 0;
}

int counts(int argc, char** argv) {
    const int n = std::stoi(arg(argc, argv, "--runs", "1000"));
    LossSetup s;
    s.base = one_cell;
    s.erlangs = 70;
    s.duration = 100;
    s.run = 41000;
    s.warmup = 1000;
    s.series = 20;
    const Scenario sc = scenario(s);
    const double expected = exact_refusals(s, CELLSIM_PLUGIN_DIR);
    Coverage per_batch, total, ratio;
    const double blocking = exact_blocking(s, CELLSIM_PLUGIN_DIR);
    double sum = 0, sum2 = 0, lag1 = 0;
    for (int i = 0; i < n; ++i) {
        const Replication r = replicate(sc, 1 + static_cast<uint64_t>(i));
        sum += r.events;
        sum2 += r.events * r.events;
        lag1 += analysis::lag1_correlation(r.event_batches);
        const cc::PointInterval iv = cc::point_interval({r.events}, 0.95, std::nullopt, &r.event_batches);
        total.add(iv.summary.ci_lo <= expected && expected <= iv.summary.ci_hi);
        const cc::PointInterval p = cc::point_interval({r.value}, 0.95, std::nullopt, &r.value_batches);
        ratio.add(p.summary.ci_lo <= blocking && blocking <= p.summary.ci_hi);
        // The batch values taken as per-batch counts around the run's total.
        const double hw = iv.summary.halfwidth / static_cast<double>(r.event_batches.size());
        per_batch.add(r.events - hw <= expected && expected <= r.events + hw);
    }
    std::printf("one cell, 70 Erlangs of 100 s calls, %g s windows: expected %.1f refusals per run\n", s.run - s.warmup,
                expected);
    const double mean = sum / n, se = std::sqrt((sum2 / n - mean * mean) / (n - 1));
    std::printf("  simulated: %.1f +- %.1f (standard error) refusals per run; batches' mean lag-1 correlation %.3f\n",
                mean, se, lag1 / n);
    std::printf("  interval of the run's total:            %s\n", total.str().c_str());
    std::printf("  per-batch half-width around the total:  %s\n", per_batch.str().c_str());
    std::printf("  the same runs' blocking probability:    %s\n", ratio.str().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "small") return small(argc, argv);
    if (mode == "until") return until(argc, argv);
    if (mode == "counts") return counts(argc, argv);
    std::fprintf(stderr, "usage: bench_interval_coverage small|until|counts [options] (see the source's header)\n");
    return 2;
}

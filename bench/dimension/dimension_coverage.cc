// How often `cellsim dimension`'s interval holds the exact root, the long
// version of tests/campaign/dimension_coverage_test.cc: one TARQ cell
// without handovers dimensioned for 2 % blocking (exact root from the
// product form over its admission region, whole-second holding times),
// N independent dimensionings, half from the range and half from a start
// 2 Erlangs off the root.
//
//   bench_dimension_coverage [--campaigns N] [--precision H] [--run S]
//       defaults 200, 0.5 Erlangs, runs of 11000 s (warm-up 1000 s)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dimension_coverage.h"

using namespace dimension_coverage;

namespace {
std::string arg(int argc, char** argv, const std::string& name, const std::string& def) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return def;
}
}  // namespace

int main(int argc, char** argv) {
    const int campaigns = std::stoi(arg(argc, argv, "--campaigns", "200"));
    const double run = std::stod(arg(argc, argv, "--run", "11000"));
    Experiment e = one_cell(std::string(CELLSIM_SOURCE_DIR) + "/tests/fixtures/steady/single_cell.toml", run, 1000);
    e.precision = std::stod(arg(argc, argv, "--precision", "0.5"));
    const double root = exact_root(e, CELLSIM_PLUGIN_DIR);
    Coverage all, from_range, from_start;
    int64_t runs = 0;
    double width = 0, error = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 1; k <= campaigns; ++k) {
        const bool start = k % 2 == 0;
        const cc::DimensionResult r = dimension(e, static_cast<uint64_t>(k) * 7919, runs,
                                                start ? std::optional<double>{root + 2} : std::nullopt);
        if (r.status != cc::DimensionStatus::Found) {
            std::printf("campaign %d: %s\n", k, r.message.c_str());
            continue;
        }
        const bool held = r.low <= root && root <= r.high;
        all.add(held);
        (start ? from_start : from_range).add(held);
        width += (r.high - r.low) / 2;
        error += r.root - root;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("exact root %.4f Erlangs, 95 %% intervals of half-width <= %g, runs of %g s\n", root, e.precision, run);
    std::printf("held: %s\n  from the range: %s\n  from a start 2 Erlangs off: %s\n", all.str().c_str(),
                from_range.str().c_str(), from_start.str().c_str());
    std::printf("mean half-width %.3f, mean error of the root %+.3f, %.0f runs per dimensioning, %.0f s\n",
                width / all.tries, error / all.tries, static_cast<double>(runs) / campaigns, s);
    return all.holds(0.95) ? 0 : 1;
}

// cellsim dist TEXT: loads a distribution text through a model library's
// own loader, draws from it and sets the sample moments beside the
// computed ones, with a small histogram.
//
// The library is opened by name from the plug-in directories and reached
// only through its exported oms_dist_ operations, so what is shown is exactly what a
// model of that library would get.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "common/count_text.h"

#include "cellsim/model_library.h"
#include "cellsim/scenario.h"
#include "cellsim/tool_context.h"
#include "number_checks.h"
#include "subcommand.h"

// The library's own type (global, as it declares it, so calls through the
// looked-up pointers have the function types the library defines); only
// passed back to it.
struct DistHandle;

namespace {

struct Options {
    std::string text;
    std::string library = "TARQ_subnet-scenario1";
    int64_t count = 10000;
    uint64_t seed = 1;
} opt;

struct DistApi {
    DistHandle* (*load_from_string)(const char*);
    double (*outcome)(DistHandle*);
    double (*mean_compute)(DistHandle*);
    double (*variance_compute)(DistHandle*);
};

const cellsim::ModelLibrary& open_library(const std::string& deliverable) {
    try {
        return cellsim::ModelLibrary::open(deliverable, cellsim::plugin_search_path());
    } catch (const cellsim::ScenarioError& e) {
        throw cellsim::cli::UsageError(std::string("--library: ") + e.what());
    }
}

DistApi resolve(const cellsim::ModelLibrary& library) {
    return DistApi{
        library.entry<DistHandle* (*)(const char*)>("oms_dist_load_from_string"),
        library.entry<double (*)(DistHandle*)>("oms_dist_outcome"),
        library.entry<double (*)(DistHandle*)>("oms_dist_mean_compute"),
        library.entry<double (*)(DistHandle*)>("oms_dist_variance_compute"),
    };
}

// Running mean and variance (Welford), over finite draws only; the others
// are counted apart so one NaN does not hide the rest.
struct Moments {
    int64_t n = 0, non_finite = 0;
    double mean = 0, m2 = 0, min = 0, max = 0;
    void add(double x) {
        if (!std::isfinite(x)) {
            ++non_finite;
            return;
        }
        if (n == 0) min = max = x;
        min = std::min(min, x);
        max = std::max(max, x);
        ++n;
        double d = x - mean;
        mean += d / static_cast<double>(n);
        m2 += d * (x - mean);
    }
    double variance() const { return n > 1 ? m2 / static_cast<double>(n - 1) : 0.0; }
};

// Twenty equal bins from the smallest draw to the 99.5th percentile, so a
// long tail does not squeeze the body into one bin; the rest in one row.
void print_histogram(const std::vector<double>& draws, const Moments& m) {
    constexpr int bins = 20;
    constexpr int bar_width = 50;
    if (m.n == 0) return;
    std::vector<double> finite;
    finite.reserve(static_cast<size_t>(m.n));
    for (double x : draws)
        if (std::isfinite(x)) finite.push_back(x);
    std::sort(finite.begin(), finite.end());
    const double top = finite[static_cast<size_t>(0.995 * static_cast<double>(finite.size() - 1))];
    const int used = top > m.min ? bins : 1;
    const double width = (top - m.min) / used;
    std::vector<int64_t> counts(used, 0);
    int64_t above = 0;
    for (double x : finite) {
        if (x > top) {
            ++above;
            continue;
        }
        int i = used == 1 ? 0 : static_cast<int>((x - m.min) / width);
        counts[std::clamp(i, 0, used - 1)] += 1;
    }
    const int64_t tallest = std::max(*std::max_element(counts.begin(), counts.end()), above);
    auto bar = [&](int64_t count) {
        return std::string(static_cast<size_t>(std::lround(static_cast<double>(count) * bar_width / tallest)), '#');
    };
    fmt::print("\nhistogram of {} finite draws:\n", m.n);
    for (int i = 0; i < used; ++i) {
        double lo = m.min + width * i;
        double hi = i == used - 1 ? top : m.min + width * (i + 1);
        fmt::print("  {:>12.6g} .. {:<12.6g} {:>9}  {}\n", lo, hi, counts[i], bar(counts[i]));
    }
    if (above) fmt::print("  {:>12} {:<15} {:>9}  {}\n", "above", fmt::format("{:.6g}", top), above, bar(above));
}

// Every draw is kept for the histogram: 80 MB at the most.
constexpr double max_draws = 10'000'000;

void setup(CLI::App& app) {
    app.add_option("TEXT", opt.text, "distribution text, e.g. \"exponential (30)\"")->required();
    app.add_option("--library", opt.library, "model library whose loader is used")->capture_default_str();
    app.add_option("-n,--count", opt.count, "outcomes to draw")
        ->check(cellsim::cli::between(1, max_draws, "outcomes"))
        ->capture_default_str();
    app.add_option("--seed", opt.seed, "seed of the kernel's random numbers")
        ->check([](const std::string& text) {
            return text.find('-') != std::string::npos ? "must be a whole number >= 0, not " + text : std::string();
        })
        ->capture_default_str();
}

int run() {
    DistApi api = resolve(open_library(opt.library));

    // The library's calls behave as in a run: its messages and end lines
    // go to standard error as a run prints them, and its draws come from
    // the kernel's generator seeded with --seed.
    cellsim::ToolContext context(opt.seed);

    DistHandle* handle = api.load_from_string(opt.text.c_str());
    if (!handle || context.ended()) return cellsim::cli::exit_failed;

    std::vector<double> draws;
    draws.reserve(static_cast<size_t>(opt.count));
    Moments m;
    // A draw that ends the run (a scripted file with no values) ends the
    // command there, as the run would, rather than once per draw.
    for (int64_t i = 0; i < opt.count && !context.ended(); ++i) {
        double x = api.outcome(handle);
        draws.push_back(x);
        m.add(x);
    }
    if (context.ended()) return cellsim::cli::exit_failed;
    // The library answers a distribution it has no formula for with a
    // message and one of the arguments; that argument is no moment, so the
    // column says so instead of showing it beside the sample's.
    auto computed = [&](double (*moment)(DistHandle*)) {
        const size_t before = context.messages().size();
        const double value = moment(handle);
        return context.messages().size() == before ? fmt::format("{:.8g}", value) : std::string("not known");
    };
    const std::string mean = computed(api.mean_compute);
    const std::string variance = computed(api.variance_compute);

    fmt::print("{}: {} from {}, seed {}\n", opt.text, cellsim::counted(opt.count, "draw"), opt.library, opt.seed);
    fmt::print("\n  {:<10} {:>16} {:>16}\n", "", "sample", "computed");
    fmt::print("  {:<10} {:>16.8g} {:>16}\n", "mean", m.n ? m.mean : NAN, mean);
    fmt::print("  {:<10} {:>16.8g} {:>16}\n", "variance", m.n ? m.variance() : NAN, variance);
    fmt::print("  {:<10} {:>16.8g}\n", "min", m.n ? m.min : NAN);
    fmt::print("  {:<10} {:>16.8g}\n", "max", m.n ? m.max : NAN);
    if (m.non_finite)
        fmt::print("  {} {} not finite (NaN or infinite) and {} left out\n", cellsim::counted(m.non_finite, "draw"),
                   m.non_finite == 1 ? "was" : "were", m.non_finite == 1 ? "is" : "are");
    print_histogram(draws, m);
    return cellsim::cli::exit_ok;
}

const cellsim::cli::Registrar reg{{"dist", "Draw from a distribution text through a model library", setup, run}};

}  // namespace

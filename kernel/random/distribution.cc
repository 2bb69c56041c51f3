/*
 * Turns a distribution name and two arguments into a checked, shared object and draws numbers from
 * it. Loading finds the name in kKinds, looks for an object with the same arguments in the
 * registry and, on a first load, has prepare judge the arguments and derive the constants that
 * draw uses. After that the object is only read; a draw advances the run's generator instead. The
 * registry has no lock, so loads from several threads need serializing by the caller.
 */
#include "random/distribution.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

#include "random/random.h"
#include "random/sampling.h"

namespace cellsim::random {
namespace {

// A new kind needs a row here and a case in both prepare and draw. Without the row no name leads
// to it, and argument_range and distribution_name return an empty string.
struct NamedKind {
    const char* name;
    DistKind kind;
    const char* range;  // the arguments' domain, as messages state it
};

// Sorted by name: distribution_names() follows this order.
constexpr NamedKind kKinds[] = {
    {"bernoulli", DistKind::Bernoulli, "a probability of 1 between 0 and 1"},
    {"binomial", DistKind::Binomial, "a whole number of trials of 0 or more and a probability between 0 and 1"},
    {"chi_square", DistKind::ChiSquare, "degrees of freedom above 0"},
    {"constant", DistKind::Constant, "any value"},
    {"erlang", DistKind::Erlang, "an order above 0 and a mean of 0 or more"},
    {"exponential", DistKind::Exponential, "a mean of 0 or more"},
    {"fast_normal", DistKind::FastNormal, "a variance of 0 or more"},
    {"gamma", DistKind::Gamma, "a shape above 0 and a scale of 0 or more"},
    {"geometric", DistKind::Geometric, "a probability of success above 0 and at most 1"},
    {"lognormal", DistKind::Lognormal, "a mean above 0 and a finite variance of 0 or more"},
    {"normal", DistKind::Normal, "a variance of 0 or more"},
    {"poisson", DistKind::Poisson, "a finite mean of 0 or more"},
    {"uniform", DistKind::Uniform, "finite bounds, the first at most the second"},
    {"uniform_int", DistKind::UniformInt, "bounds with at least one whole number between them, fewer than 2^53"},
    {"weibull", DistKind::Weibull, "a shape above 0 and a scale of 0 or more"},
};

// Up to 2^53 a double holds every whole number exactly; it limits the binomial trials and the
// uniform_int span.
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The isfinite test is needed because floor(infinity) equals infinity.
bool is_integral(double x) { return std::isfinite(x) && std::floor(x) == x; }

// Checks a and b and fills the derived parameters. Comparisons are written
// so that NaN fails them.
void prepare(KernelDistribution& d) {
    double a = d.a, b = d.b;
    // The derived values are computed even for rejected arguments and may then be NaN or infinite,
    // so valid must be tested before they are used.
    d.p1 = d.p2 = 0.0;
    switch (d.kind) {
        case DistKind::Bernoulli: d.valid = a >= 0.0 && a <= 1.0; break;
        case DistKind::Binomial: d.valid = is_integral(a) && a >= 0.0 && a <= kTwo53 && b >= 0.0 && b <= 1.0; break;
        case DistKind::ChiSquare: d.valid = a > 0.0 && a < HUGE_VAL; break;
        case DistKind::Constant: d.valid = true; break;
        case DistKind::Erlang:
            d.valid = a > 0.0 && a < HUGE_VAL && b >= 0.0;
            // The unit-scale gamma draw has mean a, so b / a brings the mean to b: order 4 and
            // mean 2 give scale 0.5.
            d.p1 = b / a;  // scale
            break;
        case DistKind::Exponential: d.valid = a >= 0.0; break;
        case DistKind::FastNormal:
        case DistKind::Normal:
            d.valid = b >= 0.0;
            d.p1 = std::sqrt(b);  // standard deviation
            break;
        case DistKind::Gamma: d.valid = a > 0.0 && a < HUGE_VAL && b >= 0.0; break;
        case DistKind::Geometric: d.valid = a > 0.0 && a <= 1.0; break;
        case DistKind::Lognormal: {
            d.valid = a > 0.0 && a < HUGE_VAL && b >= 0.0 && b < HUGE_VAL;
            // The logarithm's mean and deviation from the variable's own.
            double q = std::log1p(b / (a * a));
            // For mean 2 and variance 4, q = ln 2 = 0.693, p1 = 0.347 and p2 = 0.833; exp(p1 + q /
            // 2) gives back 2. Variance 0 makes p2 zero, so the draws are constant.
            d.p1 = std::log(a) - q / 2.0;
            d.p2 = std::sqrt(q);
            break;
        }
        case DistKind::Poisson: d.valid = a >= 0.0 && a < HUGE_VAL; break;
        case DistKind::Uniform: d.valid = std::isfinite(a) && std::isfinite(b) && a <= b; break;
        case DistKind::UniformInt:
            // Bounds round inward: 1.2 to 4.7 becomes 2 to 4, while 1.2 to 1.8 becomes 2 to 1 and
            // is rejected.
            d.p1 = std::ceil(a);
            d.p2 = std::floor(b);
            d.valid = std::isfinite(d.p1) && std::isfinite(d.p2) && d.p1 <= d.p2 && d.p2 - d.p1 < kTwo53;
            break;
        case DistKind::Weibull: d.valid = a > 0.0 && b >= 0.0; break;
    }
}

// Equal bounds return a, yet still take one number from the generator.
double uniform_between(double a, double b) {
    double x = a + (b - a) * uniform01();
    // a + (b - a) u can round up to b; the interval is half open.
    return x < b ? x : (a < b ? std::nextafter(b, a) : a);
}

using Key = std::tuple<DistKind, uint64_t, uint64_t>;

// Comparing bits also gives NaN arguments a definite order, which the map's keys require; as
// doubles they would break it.
uint64_t bits_of(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Entries are never erased and each object has its own allocation, so pointers handed out stay
// good as the map grows.
std::map<Key, std::unique_ptr<KernelDistribution>>& registry() {
    static std::map<Key, std::unique_ptr<KernelDistribution>> r;
    return r;
}

}  // namespace

const std::vector<std::string>& distribution_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& k : kKinds) v.emplace_back(k.name);
        return v;
    }();
    return names;
}

// Both arguments enter the key even when the kind ignores b, so exponential (30, 0) and (30, 1)
// are separate objects with the same behaviour. A non-null result may still have valid false.
KernelDistribution* load_distribution(std::string_view name, double a, double b) {
    for (const auto& k : kKinds) {
        if (name != k.name) continue;
        // Interned by the arguments' bits, so 0.0 and -0.0 stay apart.
        auto& slot = registry()[Key{k.kind, bits_of(a), bits_of(b)}];
        // The lookup inserts an empty pointer for a new key, so null here means a first load.
        if (!slot) {
            slot = std::make_unique<KernelDistribution>();
            slot->kind = k.kind;
            slot->a = a;
            slot->b = b;
            prepare(*slot);
        }
        return slot.get();
    }
    return nullptr;
}

const char* argument_range(const KernelDistribution& dist) {
    for (const auto& k : kKinds)
        if (k.kind == dist.kind) return k.range;
    return "";
}

const char* distribution_name(const KernelDistribution& dist) {
    for (const auto& k : kKinds)
        if (k.kind == dist.kind) return k.name;
    return "";
}

double draw(const KernelDistribution* dist) {
    // Null reaches here only past the models' own guard; NaN marks it.
    if (!dist || !dist->valid) return kNaN;
    const KernelDistribution& d = *dist;
    switch (d.kind) {
        case DistKind::Bernoulli: return uniform01() < d.a ? 1.0 : 0.0;
        case DistKind::Binomial: return sample::binomial(d.a, d.b);
        // Chi-square with a degrees of freedom is a gamma of shape a / 2 and scale 2: a = 3 gives
        // 2 * gamma(1.5), mean 3.
        case DistKind::ChiSquare: return 2.0 * sample::gamma(d.a / 2.0);
        case DistKind::Constant: return d.a;
        case DistKind::Erlang: return d.p1 * sample::gamma(d.a);
        case DistKind::Exponential: return sample::exponential(d.a);
        case DistKind::FastNormal: return d.a + d.p1 * sample::normal_polar();
        case DistKind::Gamma: return d.b * sample::gamma(d.a);
        case DistKind::Geometric: return sample::geometric(d.a);
        case DistKind::Lognormal: return std::exp(d.p1 + d.p2 * sample::normal_box_muller());
        case DistKind::Normal: return d.a + d.p1 * sample::normal_box_muller();
        case DistKind::Poisson: return sample::poisson(d.a);
        case DistKind::Uniform: return uniform_between(d.a, d.b);
        case DistKind::UniformInt: return sample::uniform_int(d.p1, d.p2);
        // Inverts the distribution function: with shape 2, scale 3 and -log(u) = 4, the draw is 3
        // * sqrt(4) = 6. A u of 0 would make the logarithm infinite.
        case DistKind::Weibull: return d.b * std::pow(-std::log(sample::open_unit()), 1.0 / d.a);
    }
    return kNaN;
}

}  // namespace cellsim::random

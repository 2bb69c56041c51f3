/*
 * Turns uniform draws from the run's generator into variates by inversion, sequential search or
 * rejection. The functions keep no state between calls, so a result depends on the parameters and
 * the generator's position alone. The rejection loops use a varying number of outputs, so adding,
 * dropping or reordering a draw shifts what later draws of the run receive. gamma is built on
 * normal_polar, and binomial folds p before it picks one of its two methods.
 */
#include "random/sampling.h"

#include <cmath>
#include <cstdint>

#include "random/random.h"

namespace cellsim::random::sample {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

double open_unit() { return 1.0 - uniform01(); }

double exponential(double mean) { return -mean * std::log(open_unit()); }

double normal_box_muller() {
    double r = std::sqrt(-2.0 * std::log(open_unit()));
    double angle = kTwoPi * uniform01();
    return r * std::cos(angle);
}

double normal_polar() {
    double x, y, s;
    do {
        x = 2.0 * uniform01() - 1.0;
        y = 2.0 * uniform01() - 1.0;
        // Only points strictly inside the unit circle count; s of 0 is redrawn too, as log(s) / s
        // needs a positive s.
        s = x * x + y * y;
    } while (s >= 1.0 || s == 0.0);
    return x * std::sqrt(-2.0 * std::log(s) / s);
}

double gamma(double shape) {
    if (shape < 1.0) {
        // X ~ Gamma(shape + 1) times U^(1/shape) is Gamma(shape).
        double g = gamma(shape + 1.0);
        // One level of recursion is enough, as shape + 1 is at least 1. For shape 0.5 this is a
        // gamma(1.5) draw times U squared.
        return g * std::pow(open_unit(), 1.0 / shape);
    }
    double d = shape - 1.0 / 3.0;
    double c = 1.0 / std::sqrt(9.0 * d);
    for (;;) {
        double x, v;
        do {
            x = normal_polar();
            v = 1.0 + c * x;
        } while (v <= 0.0);
        v = v * v * v;
        double u = open_unit();
        double x2 = x * x;
        // Cheap test that spares the logarithms: at x = 1, any u below 0.9669 is accepted here.
        if (u < 1.0 - 0.0331 * x2 * x2) return d * v;
        if (std::log(u) < 0.5 * x2 + d * (1.0 - v + std::log(v))) return d * v;
    }
}

double poisson(double mean) {
    if (mean == 0.0) return 0.0;
    if (mean < 10.0) {
        double limit = std::exp(-mean);
        double k = 0.0;
        // With mean 2 the limit is about 0.135; uniforms 0.5, 0.4, 0.6 give products 0.5, 0.2,
        // 0.12, so k ends at 2.
        double p = uniform01();
        while (p > limit) {
            k += 1.0;
            p *= uniform01();
        }
        return k;
    }
    double slam = std::sqrt(mean);
    double loglam = std::log(mean);
    double b = 0.931 + 2.53 * slam;
    double a = -0.059 + 0.02483 * b;
    double invalpha = 1.1239 + 1.1328 / (b - 3.4);
    double vr = 0.9277 - 3.6224 / (b - 2.0);
    for (;;) {
        double u = uniform01() - 0.5;
        double v = uniform01();
        double us = 0.5 - std::fabs(u);
        // A uniform of exactly 0 makes us 0 and k minus infinity, which the k < 0 test rejects.
        double k = std::floor((2.0 * a / us + b) * u + mean + 0.43);
        if (us >= 0.07 && v <= vr) return k;
        if (k < 0.0 || (us < 0.013 && v > us)) continue;
        if (std::log(v) + std::log(invalpha) - std::log(a / (us * us) + b) <= -mean + k * loglam - std::lgamma(k + 1.0))
            return k;
    }
}

namespace {

double binomial_inversion(double n, double p) {
    double q = 1.0 - p;
    double qn = std::exp(n * std::log(q));
    double np = n * p;
    double bound = std::fmin(n, np + 10.0 * std::sqrt(np * q + 1.0));
    double x = 0.0;
    double px = qn;
    double u = uniform01();
    while (u > px) {
        x += 1.0;
        if (x > bound) {  // rounding ran the search off the end: start over
            x = 0.0;
            px = qn;
            u = uniform01();
        } else {
            // u drops by each probability passed, and px moves to the next by a ratio: for n = 4,
            // p = 0.5 it goes from 0.0625 to 0.25.
            u -= px;
            px = ((n - x + 1.0) * p * px) / (x * q);
        }
    }
    return x;
}

double binomial_btrs(double n, double p) {
    double q = 1.0 - p;
    double spq = std::sqrt(n * p * q);
    double b = 1.15 + 2.53 * spq;
    double a = -0.0873 + 0.0248 * b + 0.01 * p;
    double c = n * p + 0.5;
    double vr = 0.92 - 4.2 / b;
    double alpha = (2.83 + 5.1 / b) * spq;
    double lpq = std::log(p / q);
    double m = std::floor((n + 1.0) * p);
    double h = std::lgamma(m + 1.0) + std::lgamma(n - m + 1.0);
    for (;;) {
        double u = uniform01() - 0.5;
        double v = uniform01();
        double us = 0.5 - std::fabs(u);
        double k = std::floor((2.0 * a / us + b) * u + c);
        // Must precede the quick accept, which would otherwise return counts outside 0..n.
        if (k < 0.0 || k > n) continue;
        if (us >= 0.07 && v <= vr) return k;
        double lv = std::log(v * alpha / (a / (us * us) + b));
        if (lv <= h - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + (k - m) * lpq) return k;
    }
}

}  // namespace

double binomial(double n, double p) {
    if (n == 0.0 || p == 0.0) return 0.0;
    if (p == 1.0) return n;
    // Counts failures instead, so both methods see p <= 0.5: n = 20, p = 0.75 becomes 20 -
    // binomial(20, 0.25).
    if (p > 0.5) return n - binomial(n, 1.0 - p);
    return n * p < 10.0 ? binomial_inversion(n, p) : binomial_btrs(n, p);
}

double geometric(double p) {
    if (p == 1.0) return 0.0;
    return std::floor(std::log(open_unit()) / std::log1p(-p));
}

double uniform_int(double lo, double hi) {
    uint64_t n = static_cast<uint64_t>(hi - lo) + 1;
    // Unsigned wraparound makes 0 - n equal 2^64 - n. For a range of 1 to 6, n is 6 and outputs 0
    // to 3 are redrawn.
    uint64_t reject_below = (0 - n) % n;  // 2^64 mod n
    uint64_t bits;
    do {
        bits = next_bits();
    } while (bits < reject_below);
    return lo + static_cast<double>(bits % n);
}

}  // namespace cellsim::random::sample

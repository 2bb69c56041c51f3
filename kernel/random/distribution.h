// Kernel distributions: prim_dist_load / prim_dist_outcome behind the ABI.
//
// Name and argument meanings (a = first argument, b = second):
//   bernoulli    a = probability of 1 (else 0)                  0 <= a <= 1
//   binomial     a = trials, b = probability of success         a integral >= 0, 0 <= b <= 1
//   chi_square   a = degrees of freedom (mean a, variance 2a)   a > 0
//   constant     a                                              any a
//   erlang       a = order (shape), b = mean; scale b / a       a > 0, b >= 0
//   exponential  a = mean                                       a >= 0
//   fast_normal  a = mean, b = variance (polar method)          b >= 0
//   gamma        a = shape, b = scale (mean a b)                a > 0, b >= 0
//   geometric    a = probability of success; the number of
//                failures before the first success              0 < a <= 1
//   lognormal    a = mean, b = variance of the variable itself  a > 0, b >= 0
//   normal       a = mean, b = variance (Box-Muller)            b >= 0
//   poisson      a = mean                                       0 <= a < inf
//   uniform      a double of [a, b)                             a <= b, both finite
//   uniform_int  every integer of [a, b] equally likely
//                (ceil(a) to floor(b))                          at least one, fewer than 2^53
//   weibull      a = shape, b = scale                           a > 0, b >= 0
// A parameter set outside its column (NaN included) loads, and every draw
// from it is NaN without consuming random numbers. Loaded by a model in a
// run (prim_dist_load), it is also a simulation error naming the
// distribution, its range and the module, so the run ends where the mistake
// is rather than far away at the first NaN time.
//
// Distributions hold no draw state: every draw comes from the run's
// generator, so sharing one among holders changes nothing. Loads are
// interned by (name, a, b) and live for the process: model libraries keep
// the pointers in caches that survive from one run to the next.
#ifndef CELLSIM_KERNEL_RANDOM_DISTRIBUTION_H
#define CELLSIM_KERNEL_RANDOM_DISTRIBUTION_H

#include <string_view>

#include "kernel/api/kernel_api.h"

namespace cellsim::random {

enum class DistKind {
    Bernoulli,
    Binomial,
    ChiSquare,
    Constant,
    Erlang,
    Exponential,
    FastNormal,
    Gamma,
    Geometric,
    Lognormal,
    Normal,
    Poisson,
    Uniform,
    UniformInt,
    Weibull,
};

}  // namespace cellsim::random

// The ABI's opaque distribution type.
struct KernelDistribution {
    cellsim::random::DistKind kind;
    double a, b;    // as loaded
    bool valid;     // a and b within the kind's domain
    double p1, p2;  // derived once at load (see distribution.cc)
};

namespace cellsim::random {

// Null for a name that is not served (no message: the caller decides).
KernelDistribution* load_distribution(std::string_view name, double a, double b);

// The domain of the kind's arguments, as a message says it, and the name.
const char* argument_range(const KernelDistribution& dist);
const char* distribution_name(const KernelDistribution& dist);

// One draw; NaN for an invalid parameter set or a null distribution.
double draw(const KernelDistribution* dist);

}  // namespace cellsim::random

#endif

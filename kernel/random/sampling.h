// Transforms of the run's uniform numbers into the kernel distributions'
// variates. Each is written out here (not taken from a library) so that a
// seed keeps giving the same draws across library upgrades; only the C
// library's log, exp, cos, pow and lgamma are used beneath them.
//
// The callers check the parameters (see distribution.cc); these assume a
// valid set.
#ifndef CELLSIM_KERNEL_RANDOM_SAMPLING_H
#define CELLSIM_KERNEL_RANDOM_SAMPLING_H

namespace cellsim::random::sample {

// A double in (0, 1]: 1 - uniform01(), safe under log.
double open_unit();

// Inverse transform: -mean * log(1 - u).
double exponential(double mean);

// Box-Muller, cosine branch only: two uniforms per draw, nothing carried
// between calls (a carried second value would make a draw depend on which
// distribution drew last).
double normal_box_muller();

// Marsaglia's polar method: no trigonometry, about 1.27 uniform pairs per
// draw; one of its two values is used.
double normal_polar();

// Marsaglia and Tsang (2000) for shape >= 1, with the u^(1/shape) boost
// for shape < 1. Scale 1.
double gamma(double shape);

// Knuth's product of uniforms below a mean of 10; Hoermann's transformed
// rejection (PTRS, 1993) from 10 on, whose cost does not grow with the mean.
double poisson(double mean);

// Inversion by sequential search while n * min(p, 1 - p) < 10, else
// Hoermann's transformed rejection (BTRS, 1993). n an integer >= 0.
double binomial(double n, double p);

// Failures before the first success: floor(log(1 - u) / log(1 - p)).
double geometric(double p);

// An integer of [lo, hi] (both integral, hi - lo < 2^53), unbiased: raw
// 64-bit outputs below 2^64 mod n are rejected, then reduced modulo n.
double uniform_int(double lo, double hi);

}  // namespace cellsim::random::sample

#endif

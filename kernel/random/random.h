// The run's random numbers: one 64-bit Mersenne Twister (std::mt19937_64,
// whose output the C++ standard fixes bit for bit) seeded at run start.
// Every draw of the kernel (prim_dist_uniform, the kernel distributions)
// comes from it, through the transforms in this directory; the standard
// library's distribution classes are never used, as their output differs
// between library implementations.
#ifndef CELLSIM_KERNEL_RANDOM_RANDOM_H
#define CELLSIM_KERNEL_RANDOM_RANDOM_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace cellsim::random {

namespace detail {
// The generator itself, a plain object (no function-local static and its
// guard) so that a draw inlines to the engine's step and its tempering:
// prim_dist_uniform is called once or more per event. Defined in
// generator.cc; constructed when the kernel library loads, before any run.
extern std::mt19937_64 run_engine;
}  // namespace detail

// Reseeds the run's generator (std::mt19937_64::seed(seed)). Before the
// first call the generator has the engine's default seed.
void seed_run(uint64_t seed);

// The next 64 raw bits of the run's generator.
inline uint64_t next_bits() { return detail::run_engine(); }

// A double in [0, 1) from the top 53 bits of one 64-bit output:
// (bits >> 11) * 2^-53. Exact, so identical on every platform: 53 bits
// fill a double's significand exactly and the product is exact.
inline double uniform01() { return static_cast<double>(next_bits() >> 11) * 0x1.0p-53; }

// prim_dist_uniform: uniform01() * limit, in [0, limit) for limit > 0
// (the product never rounds up to limit); 0 for limit 0; (limit, 0] for a
// negative limit; NaN for NaN. u <= 1 - 2^-53, and limit * (1 - 2^-53)
// rounds to the double below limit (or is exact, for a power of two), so a
// positive limit is never reached.
inline double uniform(double limit) { return uniform01() * limit; }

// The names prim_dist_load serves, in sorted order (the list that
// prg_tfile_name_list_get(15) hands out).
const std::vector<std::string>& distribution_names();

}  // namespace cellsim::random

#endif

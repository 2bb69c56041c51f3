// The run's random numbers: one 64-bit Mersenne Twister (std::mt19937_64,
// whose output the C++ standard fixes bit for bit) seeded at run start.
// Every draw of the kernel (prim_dist_uniform, the kernel distributions)
// comes from it, through the transforms in this directory; the standard
// library's distribution classes are never used, as their output differs
// between library implementations.
#ifndef CELLSIM_KERNEL_RANDOM_RANDOM_H
#define CELLSIM_KERNEL_RANDOM_RANDOM_H

#include <cstdint>
#include <string>
#include <vector>

namespace cellsim::random {

// Reseeds the run's generator (std::mt19937_64::seed(seed)). Before the
// first call the generator has the engine's default seed.
void seed_run(uint64_t seed);

// The next 64 raw bits of the run's generator.
uint64_t next_bits();

// A double in [0, 1) from the top 53 bits of one 64-bit output:
// (bits >> 11) * 2^-53. Exact, so identical on every platform.
double uniform01();

// prim_dist_uniform: uniform01() * limit, in [0, limit) for limit > 0
// (the product never rounds up to limit); 0 for limit 0; (limit, 0] for a
// negative limit; NaN for NaN.
double uniform(double limit);

// The names prim_dist_load serves, in sorted order (the list that
// prg_tfile_name_list_get(15) hands out).
const std::vector<std::string>& distribution_names();

}  // namespace cellsim::random

#endif

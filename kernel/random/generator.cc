// The run's generator, which every draw builds on (random.h).
#include "random/random.h"

namespace cellsim::random {

// std::mt19937_64 is fully specified by the standard (state, tempering,
// seeding), so a seed gives the same 64-bit stream with any library.
std::mt19937_64 detail::run_engine;

void seed_run(uint64_t seed) { detail::run_engine.seed(seed); }

}  // namespace cellsim::random

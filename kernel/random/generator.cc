// The run's generator and the uniform numbers every other draw builds on.
#include "random/random.h"

#include <cmath>
#include <random>

namespace cellsim::random {
namespace {

// std::mt19937_64 is fully specified by the standard (state, tempering,
// seeding), so a seed gives the same 64-bit stream with any library.
std::mt19937_64& engine() {
    static std::mt19937_64 e;
    return e;
}

}  // namespace

void seed_run(uint64_t seed) { engine().seed(seed); }

uint64_t next_bits() { return engine()(); }

double uniform01() {
    // 53 bits fill a double's significand exactly; the product is exact.
    return static_cast<double>(next_bits() >> 11) * 0x1.0p-53;
}

double uniform(double limit) {
    // u <= 1 - 2^-53, and limit * (1 - 2^-53) rounds to the double below
    // limit (or is exact, for a power of two), so a positive limit is never
    // reached.
    return uniform01() * limit;
}

}  // namespace cellsim::random

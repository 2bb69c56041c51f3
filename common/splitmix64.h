// splitmix64 (Steele, Lea, Flood 2014): the one seed mixer of cellsim,
// header-only so that every layer may include it (the campaign's
// replication seeds, the cell controller's neighbour generator, the tests'
// generators). Its values are frozen: stored campaigns hold seeds derived
// with it, and the shipped scenarios' results depend on the neighbour
// draws seeded through it.
#ifndef CELLSIM_COMMON_SPLITMIX64_H
#define CELLSIM_COMMON_SPLITMIX64_H

#include <cstdint>

namespace cellsim {

// The generator's increment (2^64 divided by the golden ratio, odd).
inline constexpr uint64_t splitmix64_gamma = 0x9E3779B97F4A7C15ULL;

// The finaliser: a bijection of 64-bit values that spreads every input bit
// over the whole output.
constexpr uint64_t splitmix64_mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The generator: advances `state` by the increment and returns the mixed
// state. Started at s, its k-th output (from 1) is splitmix64_mix(s + k * gamma).
constexpr uint64_t splitmix64_next(uint64_t& state) {
    state += splitmix64_gamma;
    return splitmix64_mix(state);
}

}  // namespace cellsim

#endif

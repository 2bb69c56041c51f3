// xorshift64* over a splitmix64-mixed seed: small, fast, and good enough
// for choosing one of six directions; the modulo bias of 2^32 mod 6 is
// below 1e-9.
#include "cellctl/neighbour_rng.h"

#include <time.h>

#include "common/splitmix64.h"
#include "runtime/kernel.h"

namespace {

uint64_t g_state = cellsim::splitmix64_gamma;

}  // namespace

void neighbour_rng_seed(uint64_t seed) {
    // The constant keeps this stream apart from the kernel's, which is
    // seeded from the same run seed.
    uint64_t state = seed ^ 0x6E65696768626F75ull;
    g_state = cellsim::splitmix64_next(state);
    if (g_state == 0) g_state = cellsim::splitmix64_gamma;  // xorshift never leaves 0
}

void neighbour_rng_seed_for_run(void) {
    if (prim_sim_clock_seeding()) neighbour_rng_seed((uint64_t)clock());
    else neighbour_rng_seed(prim_sim_seed());
}

uint32_t neighbour_rng_next(void) {
    g_state ^= g_state >> 12;
    g_state ^= g_state << 25;
    g_state ^= g_state >> 27;
    return (uint32_t)((g_state * 0x2545F4914F6CDD1Dull) >> 32);
}

// The shared seed mixer against the generator's published reference
// outputs (seed 1234567, and the first output from seed 0).
#include <gtest/gtest.h>

#include "common/splitmix64.h"

TEST(Splitmix64, GivesThePublishedReferenceOutputs) {
    uint64_t state = 1234567;
    const uint64_t expected[] = {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                 4593380528125082431ULL, 16408922859458223821ULL};
    for (uint64_t e : expected) EXPECT_EQ(cellsim::splitmix64_next(state), e);
    EXPECT_EQ(state, 1234567 + 5 * cellsim::splitmix64_gamma);

    uint64_t zero = 0;
    EXPECT_EQ(cellsim::splitmix64_next(zero), 0xE220A8397B1DCDAFULL);
    static_assert(cellsim::splitmix64_mix(0) == 0, "the finaliser keeps 0");
    EXPECT_EQ(cellsim::splitmix64_mix(cellsim::splitmix64_gamma), 0xE220A8397B1DCDAFULL);
}

/*
 * Derives each replication's seed without any state; the unsigned sum wraps modulo 2^64.
 */
#include "campaign/seed.h"

namespace cellsim::campaign {

uint64_t replication_seed(uint64_t base_seed, int64_t replication) {
    return splitmix64_mix(base_seed + static_cast<uint64_t>(replication + 1) * splitmix64_gamma) >> 1;
}

}  // namespace cellsim::campaign

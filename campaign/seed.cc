#include "campaign/seed.h"

namespace cellsim::campaign {

uint64_t splitmix64_mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t replication_seed(uint64_t base_seed, int64_t replication) {
    constexpr uint64_t golden_gamma = 0x9E3779B97F4A7C15ULL;
    return splitmix64_mix(base_seed + static_cast<uint64_t>(replication + 1) * golden_gamma) >> 1;
}

}  // namespace cellsim::campaign

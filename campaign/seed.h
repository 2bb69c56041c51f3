// Seeds of a campaign's replications.
//
// Replication k (0-based) of every parameter point runs with
//
//     seed(base, k) = splitmix64_mix(base + (k + 1) * 0x9E3779B97F4A7C15) >> 1
//
// the (k+1)-th output of a splitmix64 generator (common/splitmix64.h) started at the base seed,
// shifted to 63 bits because a scenario's seed is a non-negative TOML
// integer. The seed depends on nothing else, so replication k has the same
// seed whatever points or replications the campaign holds, and the points
// of a campaign share their random numbers replication by replication.
#ifndef CELLSIM_CAMPAIGN_SEED_H
#define CELLSIM_CAMPAIGN_SEED_H

#include <cstdint>

#include "common/splitmix64.h"

namespace cellsim::campaign {

uint64_t replication_seed(uint64_t base_seed, int64_t replication);

}  // namespace cellsim::campaign

#endif

// The library's own generator for the neighbour choice of a handover.
//
// It is not the process-wide rand(): a run is reproducible from its seed
// whatever else in the process draws random numbers, and each plug-in keeps
// its own generator. The cell controller seeds it once at initialisation,
// from the run's seed, or from the processor clock when the scenario asks
// for that ([simulation] neighbour_seeding = "clock").
#ifndef CELLSIM_CELLCTL_NEIGHBOUR_RNG_H
#define CELLSIM_CELLCTL_NEIGHBOUR_RNG_H

#include <stdint.h>

// Seeds the generator; equal seeds give equal sequences.
void neighbour_rng_seed(uint64_t seed);

// Seeds it as the cell controller's initialisation does: prim_sim_seed(),
// or clock() when prim_sim_clock_seeding() is nonzero.
void neighbour_rng_seed_for_run(void);

// The next draw, uniform over 0 .. 2^32 - 1.
uint32_t neighbour_rng_next(void);

#endif

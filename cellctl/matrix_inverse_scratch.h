// Per-library working storage that grows to the largest size asked for and
// is kept for the library's lifetime, so steady-state calls allocate
// nothing.
#ifndef CELLSIM_CELLCTL_MATRIX_INVERSE_SCRATCH_H
#define CELLSIM_CELLCTL_MATRIX_INVERSE_SCRATCH_H

#include <stddef.h>

struct InvaScratch {
    void* data;
    size_t bytes;
};

// At least `bytes` bytes, 32-byte aligned; earlier contents are not kept.
// Ends the program when the heap is exhausted.
void* inva_scratch_reserve(InvaScratch* s, size_t bytes);

#endif

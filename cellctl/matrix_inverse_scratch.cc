// Grown working storage for the inversion and the power product.
#include "cellctl/matrix_inverse_scratch.h"

#include <stdio.h>
#include <stdlib.h>

void* inva_scratch_reserve(InvaScratch* s, size_t bytes) {
    if (bytes <= s->bytes) return s->data;
    // Grow geometrically so a cell filling up call by call reallocates only
    // a few times; round to the alignment aligned_alloc requires.
    size_t want = s->bytes * 2 > bytes ? s->bytes * 2 : bytes;
    want = (want + 31) & ~(size_t)31;
    void* p = aligned_alloc(32, want);
    if (!p) {
        fprintf(stderr, "matrix inversion: out of memory for %zu bytes of working storage\n", want);
        abort();
    }
    free(s->data);
    s->data = p;
    s->bytes = want;
    return p;
}

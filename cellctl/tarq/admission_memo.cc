// The decision memo, a ragged table of tri-state bytes indexed
// [n_other][n_class0].
#include "cellctl/tarq/admission_memo.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/admission_test.h"
#include "cellctl/tarq/tarq_admission_test.h"

namespace {

// Entry values; calloc'd and reset storage reads as "not yet computed".
enum { MEMO_UNKNOWN = 0, MEMO_REJECT = 1, MEMO_ACCEPT = 2 };

// All zero bytes make a valid empty row: a null decision and size 0, which the first growth
// accepts.
struct MemoRow {
    unsigned char* decision;  // indexed by n_class0
    int size;
};

MemoRow* memo_rows;  // indexed by n_other
int memo_row_count;
long memo_computed;

// A null p allocates afresh. Old contents survive, but the added bytes are uninitialised, so
// callers must clear them.
void* grow_or_die(void* p, size_t bytes) {
    void* q = realloc(p, bytes);
    if (!q) {
        fprintf(stderr, "admission memo: out of memory for %zu bytes\n", bytes);
        abort();
    }
    return q;
}

// Geometric growth, so a cell filling up call by call reallocates rarely.
int grown_size(int size, int index) {
    // Size 64 with index 130 doubles to 128, then to 256, the first size that holds the index.
    int want = size > 0 ? size : 64;
    while (want <= index) want *= 2;
    return want;
}

// Returns a pointer into the row, good only until a later call grows that row, since realloc may
// move it. Both counts must be >= 0, as nothing here checks them.
unsigned char* memo_entry(int n_other, int n_class0) {
    if (n_other >= memo_row_count) {
        const int count = grown_size(memo_row_count, n_other);
        memo_rows = (MemoRow*)grow_or_die(memo_rows, sizeof(MemoRow) * (size_t)count);
        // Only the added rows are cleared; the earlier ones hold pointers to their decisions.
        memset(memo_rows + memo_row_count, 0, sizeof(MemoRow) * (size_t)(count - memo_row_count));
        memo_row_count = count;
    }
    MemoRow* row = &memo_rows[n_other];
    if (n_class0 >= row->size) {
        const int size = grown_size(row->size, n_class0);
        row->decision = (unsigned char*)grow_or_die(row->decision, (size_t)size);
        memset(row->decision + row->size, MEMO_UNKNOWN, (size_t)(size - row->size));
        row->size = size;
    }
    return &row->decision[n_class0];
}

}  // namespace

int admission_memo_decide(int n_other, int n_class0) {
    unsigned char* entry = memo_entry(n_other, n_class0);
    // A pair met for the first time returns from this branch, so only repeats are counted as memo
    // answers or compared in check mode.
    if (*entry == MEMO_UNKNOWN) {
        *entry = tarq_decide_counts(n_other, n_class0) ? MEMO_ACCEPT : MEMO_REJECT;
        memo_computed++;
        return *entry == MEMO_ACCEPT;
    }
    const int accept = *entry == MEMO_ACCEPT;
    admission_count(ADMISSION_FROM_MEMO);
    if (admission_checking())
        admission_agrees("memo", accept, tarq_admit_counts(n_other, n_class0, nullptr), n_other + n_class0, n_other);
    return accept;
}

void admission_memo_reset(void) {
    // Rows never used have a null decision and are skipped. Sizes stay, so the next run reuses the
    // storage.
    for (int r = 0; r < memo_row_count; r++)
        if (memo_rows[r].size > 0) memset(memo_rows[r].decision, MEMO_UNKNOWN, (size_t)memo_rows[r].size);
    memo_computed = 0;
}

long admission_memo_computed(void) { return memo_computed; }

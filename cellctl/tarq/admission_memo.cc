// The decision memo, a ragged table of tri-state bytes indexed
// [n_other][n_class0].
#include "cellctl/tarq/admission_memo.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cellctl/admission_certified.h"
#include "cellctl/admission_test.h"
#include "cellctl/cell_calls.h"
#include "cellctl/inverse_append.h"
#include "cellctl/matrix_inverse_scratch.h"
#include "cellctl/power_product.h"
#include "cellctl/tarq/tarq_admission_test.h"

namespace {

// Entry values; calloc'd and reset storage reads as "not yet computed".
enum { MEMO_UNKNOWN = 0, MEMO_REJECT = 1, MEMO_ACCEPT = 2 };

struct MemoRow {
    unsigned char* decision;  // indexed by n_class0
    int size;
};

MemoRow* memo_rows;  // indexed by n_other
int memo_row_count;
long memo_computed;
int memo_enabled = 1;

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
    int want = size > 0 ? size : 64;
    while (want <= index) want *= 2;
    return want;
}

unsigned char* memo_entry(int n_other, int n_class0) {
    if (n_other >= memo_row_count) {
        const int count = grown_size(memo_row_count, n_other);
        memo_rows = (MemoRow*)grow_or_die(memo_rows, sizeof(MemoRow) * (size_t)count);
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

// The inverse last computed for each n_other, kept for appended class-0
// calls (cellctl/inverse_append.h): the system of (n_other, n_class0 + 1)
// is that of (n_other, n_class0) with one more row and column at the end,
// since class-0 calls come last. A cell filling up asks for n_class0, then
// n_class0 + 1, ...: each new pair then costs O(n^2) instead of an O(n^3)
// inversion, with the same inverse, bit for bit.
// Two per n_other, as cells at different loads ask for different n_class0:
// the one that can be extended is used, else the one used less recently
// is inverted afresh.
struct Chain {
    InverseRecord rec;  // rec.n == n_other + n_class0, or 0: nothing kept
    int n_class0;
    long used;  // when it last gave a decision
};
enum { CHAINS_PER_COUNT = 2 };

Chain* chains;  // CHAINS_PER_COUNT per n_other
long chain_uses;
int chain_count;
int appends_enabled = 1;

// At most this many appends per decision; a longer gap inverts afresh.
const int max_appends = 12;

InvaScratch system_storage;  // GAMMA, GAIN, W, the new row and column, noise, powers

// The chain that extends to (n_other, n_class0) in at most max_appends
// calls, or null.
Chain* chain_extending_to(int n_other, int n_class0) {
    if (n_other >= chain_count) {
        const int count = grown_size(chain_count, n_other);
        chains = (Chain*)grow_or_die(chains, sizeof(Chain) * CHAINS_PER_COUNT * (size_t)count);
        memset(chains + CHAINS_PER_COUNT * chain_count, 0,
               sizeof(Chain) * CHAINS_PER_COUNT * (size_t)(count - chain_count));
        chain_count = count;
    }
    Chain* pair = &chains[CHAINS_PER_COUNT * n_other];
    Chain* best = nullptr;
    for (int k = 0; k < CHAINS_PER_COUNT; k++) {
        Chain* c = &pair[k];
        const int usable = c->rec.n > 0 && c->rec.n == n_other + c->n_class0 && c->n_class0 <= n_class0 &&
                           n_class0 - c->n_class0 <= max_appends;
        if (usable && (!best || c->n_class0 > best->n_class0)) best = c;
    }
    return best;
}

// The chain to decide (n_other, n_class0) with: one that extends to it,
// else the less recently used of the two, emptied.
Chain* chain_for(int n_other, int n_class0) {
    Chain* best = chain_extending_to(n_other, n_class0);
    Chain* pair = &chains[CHAINS_PER_COUNT * n_other];
    if (!best) {
        best = &pair[0];
        for (int k = 1; k < CHAINS_PER_COUNT; k++)
            if (pair[k].used < best->used) best = &pair[k];
        inverse_clear(&best->rec);
    }
    best->used = ++chain_uses;
    return best;
}

// tarq_admit_counts(n_other, n_class0), through the kept inverse.
int decide_by_chain(int n_other, int n_class0) {
    const int n = n_other + n_class0;
    if (n == 0) return tarq_admit_counts(0, 0, nullptr);
    const size_t floats = 2 * (size_t)n + (size_t)n * n + 2 * ((size_t)n + 1) + 2 * (size_t)n;
    float* gamma = (float*)inva_scratch_reserve(&system_storage, sizeof(float) * floats);
    float* gain = gamma + n;
    float* w = gain + n;
    float* row = w + (size_t)n * n;
    float* col = row + n + 1;
    float* noise = col + n + 1;
    float* p = noise + n;
    tarq_counts_system(n_other, n, gamma, gain);
    // Entry (r, c) depends on r, c and call c alone, so this system's
    // entries are also those of every smaller pair with the same n_other.
    const PowerSystem sys = {n, n_other, gamma, gain, -ADMIT_CROSS_COUPLING};

    // The system by its shared rows (each class's off-diagonal entries and
    // the diagonal), in w's room: w is filled from the record below.
    float* off_other = w;
    float* off_class0 = w + n;
    float* diag = w + 2 * (size_t)n;
    for (int c = 0; c < n; c++) {
        off_other[c] = power_system_coupling(&sys, 1, c);
        off_class0[c] = power_system_coupling(&sys, 0, c);
        diag[c] = power_system_entry(&sys, c, c);
    }
    for (int k = 0; k < n; k++) noise[k] = ADMIT_NOISE;

    // A pair no kept inverse extends to would cost a fresh record: the
    // certified decision first (the chains stay as they are; they only
    // hold exact inverses, so later decisions are the same).
    int certified = ADMISSION_UNSURE;
    if (!chain_extending_to(n_other, n_class0)) {
        certified = admission_try_certified(n, n_other, off_other, off_class0, diag, noise);
        if (certified != ADMISSION_UNSURE && !cell_calls_checking()) return certified;
    }

    Chain* ch = chain_for(n_other, n_class0);
    int kept = ch->rec.n > 0;
    while (kept && ch->n_class0 < n_class0) {
        const int m = ch->rec.n;  // the new call's row and column
        for (int c = 0; c <= m; c++) row[c] = power_system_entry(&sys, m, c);
        for (int r = 0; r < m; r++) col[r] = power_system_entry(&sys, r, m);
        kept = inverse_append(&ch->rec, row, col);
        if (kept) ch->n_class0++;
    }
    int exact;
    if (!kept && !admission_shared_rows()) {
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++) w[(size_t)r * n + c] = power_system_entry(&sys, r, c);
        if (!inverse_record_full(&ch->rec, w, n)) return tarq_admit_counts(n_other, n_class0, nullptr);
        ch->n_class0 = n_class0;
    } else if (!kept && !inverse_record_groups(&ch->rec, n, n_other, off_other, off_class0, diag)) {
        exact = tarq_admit_counts(n_other, n_class0, nullptr);
        if (certified != ADMISSION_UNSURE) admission_certified_matches(certified, exact, n, n_other);
        return exact;
    } else if (!kept) {
        ch->n_class0 = n_class0;
    }
    // admission_solve's steps after the inversion.
    inverse_copy(&ch->rec, w);
    power_product(w, noise, p, n);
    exact = admission_accepts(p, n);
    if (certified != ADMISSION_UNSURE) admission_certified_matches(certified, exact, n, n_other);
    return exact;
}

}  // namespace

int admission_memo_decide(int n_other, int n_class0) {
    unsigned char* entry = memo_entry(n_other, n_class0);
    if (*entry == MEMO_UNKNOWN) {
        const int accept = appends_enabled ? decide_by_chain(n_other, n_class0)
                                           : tarq_admit_counts(n_other, n_class0, nullptr);
        *entry = accept ? MEMO_ACCEPT : MEMO_REJECT;
        memo_computed++;
    }
    return *entry == MEMO_ACCEPT;
}

void admission_memo_set_appends(int on) { appends_enabled = on ? 1 : 0; }

void admission_memo_reset(void) {
    for (int k = 0; k < CHAINS_PER_COUNT * chain_count; k++) inverse_clear(&chains[k].rec);
    for (int r = 0; r < memo_row_count; r++)
        if (memo_rows[r].size > 0) memset(memo_rows[r].decision, MEMO_UNKNOWN, (size_t)memo_rows[r].size);
    memo_computed = 0;
}

long admission_memo_computed(void) { return memo_computed; }

void admission_memo_set_enabled(int on) { memo_enabled = on ? 1 : 0; }

int admission_memo_enabled(void) { return memo_enabled; }

// An inverse kept for appended rows: inva's result for a system that grows
// by one call at the end (a new last row and column), in O(n^2) per call
// instead of a new O(n^3) inversion, with the same bits.
//
// Why it is exact. inva (matrix_inverse.h) eliminates without pivoting,
// step s = 0, 1, ... taking row s as the pivot row, in place: before step
// s, columns j < s of row m hold the inverse being built, columns j >= s
// the reduced matrix. An entry (m, j) with m, j < n is updated at step s
// from itself, the factor a[m][s] and the pivot row's a[s][j]; all three
// have indices below n, so by induction over the steps every entry of the
// leading n x n block, and every pivot, factor and zero sign, is the same
// whether the system has n rows or more, up to the end of step n - 1.
// The (n+1)-row system's result is therefore reached from the n-row one
// by doing exactly the operations the full inversion would do on what is
// new:
//   1. the new column through steps 0 .. n-1: row s's entry divided by
//      pivot s, the other rows' entries less factor times it, with the
//      factors recorded at each step;
//   2. the new row through steps 0 .. n-1 against the recorded pivot rows
//      (now one entry longer), carrying its zero sign as inva does;
//   3. step n itself on every row.
// Each entry gets the same operations on the same operands in the same
// order as in inva's fast path, rounded the same way (each product-and-
// difference in double, stored as float; a float product is exact in
// double, so fused or not gives the same double). The fast path's own
// conditions are checked on every new pivot, factor and result: when one
// fails, append refuses and the caller inverts in full (inva then takes
// the reference path, as it would have). A record filled by
// inva_record_full or append is what inva gives for its system.
//
// What is recorded, per step s: the pivot before division, the pivot row
// after it (in place: the inverse's entries left of s, 1/pivot at s, the
// reduced row right of s), the factor of every other row, and the pivot
// row's zero sign; per row: the zero sign now; and the result. About 3 n^2
// floats, grown to the largest n seen and kept (nothing allocated once
// grown). Not reentrant (simulation thread only).
#ifndef CELLSIM_CELLCTL_INVERSE_APPEND_H
#define CELLSIM_CELLCTL_INVERSE_APPEND_H

struct InverseRecord {
    int n;                    // rows of the system recorded; 0: empty
    int cap;                  // row stride of the arrays below
    float* inv;               // inv[m * cap + j]: the inverse, what inva leaves in a
    float* prow;              // prow[s * cap + j]: pivot row s after its division
    float* fac;               // fac[s * cap + m]: row m's factor at step s
    float* pivot;             // pivot[s]: before division
    unsigned char* neg_step;  // pivot row s's zero sign at step s
    unsigned char* neg;       // each row's zero sign after the last step
};

// Inverts the n x n system w (row stride n) as inva does and records it.
// Returns 1 when the fast path's conditions held (the record then holds
// inva(w)'s result), 0 when inva would take the reference path (the
// record is then empty). w is not changed.
int inverse_record_full(InverseRecord* r, const float* w, int n);

// inverse_record_full for a two-group system given by its shared rows
// (matrix_inverse_groups.h), with the same record in about half the work:
// the rows not yet pivoted are one vector per group, so each row's factor
// at a step is its group's.
int inverse_record_groups(InverseRecord* r, int n, int q, const float* off0, const float* off1, const float* diag);

// Appends row n and column n: new_row[j] for j = 0 .. n (the diagonal
// last), new_col[m] for m = 0 .. n-1. Returns 1 when the record now holds
// inva's result for the grown system; 0 when the caller must invert it in
// full (the record is then empty).
int inverse_append(InverseRecord* r, const float* new_row, const float* new_col);

// The recorded inverse copied to a contiguous n x n array.
void inverse_copy(const InverseRecord* r, float* out);

void inverse_clear(InverseRecord* r);

#endif

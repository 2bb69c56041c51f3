// inva for the admission systems, without forming the rows not yet
// pivoted: the same bits in about half the work.
//
// The systems. Calls are ordered in two groups, rows [0, n_other) (the
// other class) and [n_other, n) (class 0), and an entry off the diagonal depends only
// on the row's group and the column: (r, c) is off[g(r)][c] for r != c and
// diag[c] on the diagonal. Both libraries' tests have that form: the TARQ
// test couples by the column's gain and whether the classes differ, the
// UMTS test by the row's target ratio (one per class) and the column's
// gain.
//
// Why it is exact. inva (matrix_inverse.h) eliminates without pivoting in
// place, step s taking row s as the pivot row and updating every other row
// m from its factor a[m][s], the pivot row and the sign of its zeros
// (neg[m]). Claim: before step s, every row m >= s of group g holds
// off_s[g][j] in each column j != m and its own d_s[m] in column m, with
// zero sign neg_s[g], where off_s, d_s and neg_s are what the steps below
// make of off, diag and 0. True before step 0 by the form of the system.
// At step s, such a row's factor is its entry in column s, and s != m, so
// it is off_s[g][s]: the same for the whole group. Each entry j != m of the
// row then becomes off_s[g][j] - f * prow[j] (column s: its zero less
// f * prow[s]), the same operation on the same operands for the whole
// group, and so does the zero sign; column m becomes d_s[m] - f * prow[m].
// Doing those operations once on one vector per group, and once per row on
// its diagonal entry, therefore leaves exactly the values inva's rows would
// hold, and row s itself is formed from its group's vector and d_s[s] when
// its step comes. (A row's zero sign starts positive and the steps before
// its own only clear it, so neg_s stays positive; it is carried anyway,
// as inva carries it.) Rows already pivoted are stored and stepped as inva
// steps them. Every pivot and every factor inva would check is checked
// here (a group's factor is each of its rows' factor), and the result as
// a whole, so the fast path is taken exactly when inva's is; otherwise the
// full matrix is formed and handed to inva, which then runs the reference.
//
// Cost: n^3 / 2 multiply-subtract steps (the rows already pivoted) against
// inva's n^3, and the system is never formed.

#ifndef CELLSIM_CELLCTL_MATRIX_INVERSE_GROUPS_H
#define CELLSIM_CELLCTL_MATRIX_INVERSE_GROUPS_H

// Stores in a (n x n, row stride n) what inva leaves for the system with
// entries off_other[c] in rows r < n_other, off_class0[c] in rows
// r >= n_other (r != c) and diag[c] on the diagonal; 0 <= n_other <= n.
// Never traced (inva_untraced where the full matrix is needed). Working
// storage is per library, grown to the largest n seen. Not reentrant
// (simulation thread only).
void inva_two_groups(float* a, int n, int n_other, const float* off_other, const float* off_class0, const float* diag);

// The pivot rows of inva's steps on such a system, without stepping the
// rows already pivoted (cellctl/admission_certified.h uses them): row s of
// a (n x n) receives row s of inva's working matrix right after step s's
// division, the inverse's part in columns < s, 1 / pivot in column s, the
// reduced row in columns > s. They are made from the group vectors alone
// and are what inva divides and stores at step s, bit for bit (the claim
// above). Returns 0 where a pivot is zero or not finite, the factor of a
// group with rows left is not finite or an entry of the rows is not finite
// (a's rows are then partly filled). On 1, *signed_rows says whether every
// row s is >= 0 before column s, > 0 at it and <= 0 after it, and
// lower[4 s .. 4 s + 3] holds row s's running sums of its products with
// the noise up to column s (InvaKernels::back_substitute), n x 4 doubles.
int two_groups_pivot_rows(float* a, int n, int n_other, const float* off_other, const float* off_class0,
                          const float* diag, const float* noise, double* lower, int* signed_rows);

// The full system of that form, as inva takes it.
void two_groups_fill(float* a, int n, int n_other, const float* off_other, const float* off_class0, const float* diag);

#endif

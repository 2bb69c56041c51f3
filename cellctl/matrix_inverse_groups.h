// inva for the admission systems, without forming the rows not yet
// pivoted: the same bits in about half the work.
//
// The systems. Calls are ordered in two groups, rows [0, q) (the other
// class) and [q, n) (class 0), and an entry off the diagonal depends only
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
// full matrix is formed and handed to inva, which then runs the reference
// as it always did. Under the debugger the full matrix goes to inva as
// well, so its trace points print what they always printed.
//
// Cost: n^3 / 2 multiply-subtract steps (the rows already pivoted) against
// inva's n^3, and the system is never formed.
//
// The state kept at the boundary (inva_two_groups_kept). Step s reads only
// rows and columns s and the row and column being updated, so before step
// q an entry of row t < q (or of a group's vector, or a row's own
// diagonal) in column c has been made from column c's inputs (off0[c],
// off1[c], diag[c]) and from what steps 0 .. q-1 used: the first q rows
// and columns' inputs, their pivots and factors. A cell's next system
// usually keeps its first q calls (the other class: a new call of that
// class comes right after them, a class-0 call at the end) and most of its
// class-0 calls. When its first q calls are the kept ones with the same
// inputs, bit for bit, the state before step q is therefore assembled from
// the kept one: a column whose call was kept with the same inputs is
// copied, any other column is brought through steps 0 .. q-1 from the
// recorded pivots and factors with the operations inva makes on it (the
// pivot row's entry divided, every other row's less its factor times
// that, as in the steps above), and rows added to either group are their
// group's vector and their own diagonal entry, stepped in that column.
// For that, the kept steps also step the vector of a group without rows
// left, and what they record is used only when all those group factors
// were finite (an added row's factors are its group's, which inva checks).
// The steps from the boundary on are the ones above. The ids only pair
// the columns; equal inputs decide whether a kept column is used.

#ifndef CELLSIM_CELLCTL_MATRIX_INVERSE_GROUPS_H
#define CELLSIM_CELLCTL_MATRIX_INVERSE_GROUPS_H

// Stores in a (n x n, row stride n) what inva leaves for the system with
// entries off0[c] in rows r < q, off1[c] in rows r >= q (r != c) and
// diag[c] on the diagonal; 0 <= q <= n. Working storage is per library,
// grown to the largest n seen. Not reentrant (simulation thread only).
void inva_two_groups(float* a, int n, int q, const float* off0, const float* off1, const float* diag);

// A two-group system's state before step q (its q first rows pivoted),
// kept for the next system of the same cell (see above), with what the
// steps below q used. Arrays of `cap` columns, grown to the largest n seen
// and kept until groups_kept_clear; q = -1: nothing kept.
struct GroupsKept {
    int q, n, cap;
    int finite;          // every group factor of the kept steps finite
    int* id;             // each column's call
    float* input;        // each column's off0, off1, diag
    float* rows;         // rows[t * cap + c]: pivoted row t before step q
    float* group;        // both groups' vectors, then the rows' own diagonals
    unsigned char* neg;  // the pivoted rows' zero signs
    unsigned char group_neg[2];
    float* pivot;      // pivot[s], before its division
    double* fac;       // fac[s * cap + t], t < s: pivoted row t's factor at step s, widened
    float* group_fac;  // group_fac[2 s + g]: group g's factor at step s
};
#define GROUPS_KEPT_EMPTY \
    { -1, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {0, 0}, nullptr, nullptr, nullptr }

// inva_two_groups with the same bits, starting from kp's state when its
// first q calls are this system's (id[c]: column c's call, any id unique
// within the system), and keeping this system's state before step q in kp.
// Returns the step it started from (0: none kept fitted).
int inva_two_groups_kept(GroupsKept* kp, float* a, int n, int q, const float* off0, const float* off1,
                         const float* diag, const int* id);
void groups_kept_clear(GroupsKept* kp);

// inverse_record_groups' steps (inverse_append.h): the record already
// holds room for n rows; a is n x n working storage. 1 when the record
// holds inva's result and steps, 0 where inva's fast path would not hold.
struct InverseRecord;
int two_groups_record(InverseRecord* r, float* a, int n, int q, const float* off0, const float* off1,
                      const float* diag);

// The pivot rows of inva's steps on such a system, without stepping the
// rows already pivoted (cellctl/admission_certified.h uses them): row s of
// a (n x n) receives row s of inva's working matrix right after step s's
// division, the inverse's part in columns < s, 1 / pivot in column s, the
// reduced row in columns > s. They are made from the group vectors alone
// and are what inva divides and stores at step s, bit for bit (the claim
// above). Returns 0 where a pivot is zero or not finite or the factor of
// a group with rows left is not finite (a's rows are then partly filled).
int two_groups_pivot_rows(float* a, int n, int q, const float* off0, const float* off1, const float* diag);

// The full system of that form, as inva takes it.
void two_groups_fill(float* a, int n, int q, const float* off0, const float* off1, const float* diag);

#endif

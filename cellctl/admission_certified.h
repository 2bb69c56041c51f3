// The admission decision of a two-group system in O(n^2), certified: it
// answers accept or reject only where the exact arithmetic (inva, then
// power_product, then admission_accepts; the same bits as inva_reference
// and power_product_reference) provably decides the same, and "unsure"
// otherwise, where the caller runs the exact solver.
//
// Notation. The reference eliminates [A | I] without pivoting. In place
// (matrix_inverse.cc), row m before step s holds the inverse's part in
// columns j < s and the reduced matrix in columns j >= s. Step s divides
// row s into the pivot row P_s: P_s[j] = RN(x_sj / pivot) for j != s and
// P_s[s] = RN(1 / pivot). Every other row m, with factor f = x_ms, becomes
// x_mj = RN(x_mj - f P_s[j]) for j != s and x_ms = RN(-f P_s[s]); its
// column s held a zero before. RN is the rounding of an exact value to
// double and then to float. The last step leaves the inverse W, and the
// power of row r is p_r = RN(... RN(W_r0 b_0 + 0) ...) summed in column
// order, with b the noise. Products of two floats are exact in double.
//
// 1. The pivot rows are exact and cheap. Before step s, row s is not yet
//    pivoted, so it is its group's vector except at its own diagonal
//    (matrix_inverse_groups.h). The rows not yet pivoted never read the
//    pivoted rows. So P_0 .. P_{n-1} come from stepping the two group
//    vectors and the diagonal, about 3 n^2 operations
//    (two_groups_pivot_rows), and they are the reference's, bit for bit.
//    Every pivot and group factor must be finite, every pivot nonzero and
//    every entry of P finite, else: unsure.
//
// 2. The last row needs no bound. Row n-1 is never stepped after its own
//    step, so W_{n-1} = P_{n-1}. Its power is therefore summed here
//    exactly as the reference sums it. When that power fails the
//    acceptance rule, the answer is reject. This holds for any signs.
//    It catches the cells pushed past the pole by their newest call, the
//    last class-0 row.
//
// 3. The signs. Check b > 0 and, for every s, P_s[j] >= 0 for j < s,
//    P_s[s] > 0 and P_s[j] <= 0 for j > s; else: unsure. Then a row r
//    already pivoted keeps the same pattern, by induction over the steps
//    s > r. Its factor f = x_rs <= 0 (reduced part). So:
//      j < s:  x - f P_s[j] is x >= 0 plus a term >= 0;
//      j = s:  -f P_s[s] >= 0;
//      j > s:  x <= 0 less a term >= 0.
//    Rounding keeps a sign (it may give a zero of either sign, and the
//    bounds below use values, so zero signs do not matter). There is no
//    cancellation: |exact| = |x| + |f P_s[j]|.
//
// 4. What each power is near: back substitution. Take the computed P_s
//    as data. The exact map of step s on a row w is w M_s, with
//    M_s = I - e_s (P_s + e_s)^T. Its adjoint changes only component s of
//    a column vector y, to -(P_s . y). Let y^(n) = b and
//    y^(s) = M_s y^(s+1). Then y^(s+1) = (b_0 .. b_s, -z_{s+1} .. -z_{n-1}),
//    where
//      z_s = P_s . y^(s+1)
//          = sum_{j<=s} P_s[j] b_j + sum_{j>s} (-P_s[j]) z_j.
//    Every term is >= 0 and z_s >= P_s[s] b_s > 0. z is summed in double,
//    every term of one sign. Its relative error is at most
//      eps = (1 + gamma)^n - 1,   gamma = (n+2) 2^-53 / (1 - (n+2) 2^-53).
//    Each term meets at most n+1 roundings (its product and the additions
//    of its running sum and of the final two; one is spared), and errors
//    carry through the n levels. No term is subnormal: z_j >= 2^-128 2^-149, and
//    |P_s[j]| >= 2^-149 where it is not 0. Every z must be finite, else:
//    unsure. A sum that overflowed would be infinite.
//
// 5. The bound. Let T^(s) be the computed row r before step s, for
//    s = r+1 .. n, and S_s = T^(s) . y^(s), exact. T^(r+1) = P_r, so
//    S_{r+1} = z_r. T^(s+1) = T^(s) M_s + e, so S_{s+1} = S_s + e . y^(s+1).
//    By 3, every product of an exact entry v_j of T^(s) M_s with
//    y^(s+1)_j is >= 0, and their sum is S_s. One rounding to double and
//    one to float gives |e_j| <= u |v_j| + eta, with
//      u   = 2^-24 + 2^-52    (>= 2^-24 + 2^-53 + 2^-77),
//      eta = 2^-150           (half the smallest float; exact values are
//                              never double subnormals: no cancellation).
//    Hence |S_{s+1} - S_s| <= u S_s + eta Y, with
//    Y >= ||y||_1 = sum b + sum z. After k = n-1-r steps,
//    S_n = W_r . b lies in
//      [(1-u)^k z_r - k eta Y,  (1+u)^k (z_r + k eta Y)].
//    The power sums n terms >= 0, each addition rounded once, so
//      p_r in [(1-u)^n S_n - n eta,  (1+u)^n (S_n + n eta)].
//    With N = n + k, (1+u)^N <= 1 + N u + (N u)^2 and (1-u)^N >= 1 - N u
//    (for N u <= 1/100, else: unsure). With z_r between z~_r (1 - eps)
//    and z~_r (1 + 2 eps) (z~ the computed value):
//      lo_r = (1 - N u) z~_r (1 - eps) - (k Y + n) eta
//      hi_r = (1 + N u + (N u)^2) (z~_r (1 + 2 eps) + (k Y + n) eta)
//    Both are computed in double, widened by 2^-40 of their size, which
//    covers their own few roundings.
//    No overflow: each |v_j| <= S_s / |y_j| <= hi_r / y_min. So
//    hi_r <= 2^100 min(1, y_min) for every r (y_min: the least b and
//    z~ (1 - eps)) keeps every float of the row finite. Else: unsure.
//
// 6. The decision. Reject when the last row fails (2). Then, with 3-5
//    holding, reject when some lo_r > 0.025: that power fails whatever
//    the others do. Accept when every hi_r <= 0.025: each p_r lies in
//    [0, 0.025], since by 3 it is a sum of terms >= 0, and it is a
//    number. Else: unsure. So only cells with a power within about
//    2 N u of 0.025 are left to the exact solver (and those past their
//    pole whose last row still passes).
//
// 7. Kept eliminations (admission_certified_kept): column j's values
//    through the steps of 1 depend only on its own entries and on the
//    steps' pivots and factors, and step s's pivot and factors only on
//    columns 0 .. s. So a cell whose first k calls are those of its last
//    decision repeats steps 0 .. c0-1 (c0: k rounded down to a multiple
//    of 8) only on the columns from c0, and every value of 1 to 6 has the
//    bits of a fresh elimination.
//
// Cost: about 4.5 n^2 operations against the exact solver's n^3 / 2 or
// more, less the c0^2 part 7 keeps. Working storage grows to the largest n
// seen and is kept (per library, simulation thread only).
#ifndef CELLSIM_CELLCTL_ADMISSION_CERTIFIED_H
#define CELLSIM_CELLCTL_ADMISSION_CERTIFIED_H

#define ADMISSION_UNSURE (-1)

// 1 accept, 0 reject, both as the exact solver (admission_exact,
// cellctl/admission_test.h) decides the system (off_other[c] in rows
// r < n_other, off_class0[c] in rows r >= n_other, diag[c] on the
// diagonal; noise: b), or ADMISSION_UNSURE. n = 0 accepts.
int admission_certified(int n, int n_other, const float* off_other, const float* off_class0, const float* diag,
                        const float* noise);

// What admission_certified rests on, for tests. CERTIFIED_BOUNDED: z[r],
// lo[r] and hi[r] (n each, when not null) hold z~_r and the bounds of 5.
enum CertifiedBasis {
    CERTIFIED_NO_PIVOT_ROWS,   // 1 failed: unsure
    CERTIFIED_LAST_ROW_FAILS,  // 2: reject
    CERTIFIED_NOT_SIGNED,      // 3 failed: unsure
    CERTIFIED_NO_BOUND,        // 4 or 5 failed (too large, an overflow): unsure
    CERTIFIED_BOUNDED,         // 6 decides from the bounds
};
CertifiedBasis admission_certified_bounds(int n, int n_other, const float* off_other, const float* off_class0,
                                          const float* diag, const float* noise, double* z, double* lo, double* hi);

// The same answers and bounds, bit for bit, reusing the elimination kept
// from cell `cell`'s last call of either (cell >= 0; 7): where the first
// k calls are those of the last system judged for the cell (same class,
// same bits of every entry and of the noise), steps 0 .. c0-1 are only
// carried to the columns from c0. Consecutive decisions of one cell share
// most of their calls (a new call comes last of its class; calls leave
// anywhere). What each cell keeps grows to its largest n seen (about
// 1.25 n^2 floats: the pivot rows, and the group vectors before every
// eighth step) and is kept for the library's lifetime.
int admission_certified_kept(int cell, int n, int n_other, const float* off_other, const float* off_class0,
                             const float* diag, const float* noise);
CertifiedBasis admission_certified_bounds_kept(int cell, int n, int n_other, const float* off_other,
                                               const float* off_class0, const float* diag, const float* noise,
                                               double* z, double* lo, double* hi);

#endif

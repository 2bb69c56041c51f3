// Power-control admission arithmetic shared by both libraries' tests: can
// one cell carry all its calls?
//
// One equation per call: the call's received power over its target ratio,
// less the coupled interference of the other calls, equals the noise term.
// The system is solved through the matrix inverse (matrix_inverse.h) and the
// cell is accepted when every power lies in [0, 0.025]. Values are stored in
// single precision and every step is computed in double precision.
//
// Cost: one N x N inversion, O(N^3), per decision (untraced, about half
// of a general inversion's: cellctl/matrix_inverse_groups.h); where only
// the decision is wanted, O(N^2) for every cell the certified decision
// decides (cellctl/admission_certified.h). Storage is per library,
// grown to the largest N seen and kept, so any number of calls can be
// judged and steady-state tests allocate nothing. Not reentrant
// (simulation thread only).
//
// Layers here, used by the single-mode test (tarq/tarq_admission_test.h)
// and the dual-mode tests (dualmode/dual_admission_test.h):
//   power_system_admit   the class-coupled system in call order: builds it,
//                        then admission_solve
//   admission_solve      inverts a filled system, forms the powers, judges
//   admission_decide_groups  the decision alone of a two-group system:
//                        certified where it can be, else solved
//   admission_accepts    the acceptance rule alone
#ifndef CELLSIM_CELLCTL_ADMISSION_TEST_H
#define CELLSIM_CELLCTL_ADMISSION_TEST_H

// Constants of the test.
#define ADMIT_DISTANCE           1000.0f  // every call's distance (single)
#define ADMIT_PATH_LOSS_EXPONENT (-4.0)
#define ADMIT_GAMMA_CLASS0       0.0546875f   // target ratio of a class-0 call
#define ADMIT_GAMMA_OTHER        0.0203125f   // target ratio of any other call
#define ADMIT_SAME_COUPLING      0.1          // interference weight within a class
#define ADMIT_CROSS_COUPLING     0.7          // interference weight across classes
#define ADMIT_NOISE              3.7632e-15f  // every entry of the right-hand side
#define ADMIT_POWER_MIN          0.0f
#define ADMIT_POWER_MAX          0.025  // compared in double precision

// A cell's power-control system in call order: the n_other calls of the
// other class (service != 0) come first, then the class-0 calls.
struct PowerSystem {
    int n;                // number of calls
    int n_other;          // calls 0 .. n_other - 1 are of the other class
    const float* gamma;   // n target ratios
    const float* gain;    // n path gains
    double cross_weight;  // the off-diagonal factor across classes, sign
                          // included: -ADMIT_CROSS_COUPLING single-mode,
                          // -Alpha in the dual-mode TARQ-type test
};

// Entry (r, c) of the system: within a class -(GAIN[c] * 0.1), across
// classes GAIN[c] * cross_weight, on the diagonal GAIN[c] / GAMMA[c], each
// formed in double and stored as float. Off the diagonal it depends only
// on the row's class (row_other: 1 for the other class).
static inline float power_system_coupling(const PowerSystem* sys, int row_other, int c) {
    const double gain = sys->gain[c];
    if (row_other == (c < sys->n_other)) return (float)(-(gain * ADMIT_SAME_COUPLING));
    return (float)(gain * sys->cross_weight);
}

static inline float power_system_entry(const PowerSystem* sys, int r, int c) {
    if (r == c) return (float)((double)sys->gain[c] / (double)sys->gamma[c]);
    return power_system_coupling(sys, r < sys->n_other, c);
}

// Trace points (debugger only) of the single-mode test; `cell` is the cell
// number the trace lines show, and traces = 0 (or a null trace) switches
// them off.
struct AdmitTrace {
    int traces;
    int cell;
};

// The acceptance rule: 1 when each of the n powers, in order, is at least
// 0.0, is a number and, widened to double, does not exceed 0.025; 0 at the
// first that fails. No power (n = 0) accepts.
int admission_accepts(const float* p, int n);

// Replaces the filled n x n system w (row stride n) by its inverse, sets
// p[r] = sum over c in order of w[r][c] * noise[c], and returns
// admission_accepts(p, n). Trace points "invers" and "power" print between
// the steps when `trace` asks for them.
int admission_solve(float* w, const float* noise, float* p, int n, const AdmitTrace* trace);

// admission_solve for a two-group system given by its shared rows
// (cellctl/matrix_inverse_groups.h: off0[c] in rows r < q, off1[c] in rows
// r >= q, diag[c] on the diagonal), with the same bits; w (n x n) receives
// the inverse. Untraced. With `kept` and the columns' calls `id` (both
// not null), from and into the state kept for the cell
// (inva_two_groups_kept).
struct GroupsKept;
int admission_solve_groups(float* w, int n, int q, const float* off0, const float* off1, const float* diag,
                           const float* noise, float* p, GroupsKept* kept, const int* id);

// admission_solve_groups' decision alone, for callers that want neither
// the powers nor the inverse: the certified decision
// (cellctl/admission_certified.h) where it decides, else
// admission_solve_groups (w and p are then filled, the kept state updated).
// The certified decision is used at shared-rows level 3 and not with the
// reference arithmetic. In check mode (cell_calls_checking) the exact
// route also runs after a certified answer, and a difference ends the run.
int admission_decide_groups(float* w, int n, int q, const float* off0, const float* off1, const float* diag,
                            const float* noise, float* p, GroupsKept* kept, const int* id);

// Its two parts, for callers with their own exact route (the single-mode
// memo): the certified decision where the level allows it, counted, else
// ADMISSION_UNSURE; and check mode's comparison of a certified answer with
// the exact one (a difference ends the run; returns 1 when they agree).
int admission_try_certified(int n, int q, const float* off0, const float* off1, const float* diag, const float* noise);
int admission_certified_matches(int certified, int exact, int n, int q);

// Builds the system (within a class -(GAIN[c] * 0.1), across classes
// GAIN[c] * cross_weight, on the diagonal GAIN[c] / GAMMA[c]) with every
// noise entry 3.7632e-15, traces it as "matrix", and solves it. The n
// powers go to `powers` when it is not null; when it is null and the test
// is untraced, the decision is admission_decide_groups'. An empty system is
// accepted.
int power_system_admit(const PowerSystem* sys, const AdmitTrace* trace, float* powers);
// The same, untraced, through the cell's kept state (admission_solve_groups).
int power_system_admit_kept(const PowerSystem* sys, GroupsKept* kept, const int* id, float* powers);

// The path gain of a call at `distance`: pow(distance, -4) stored as float.
float admit_path_gain(float distance);

// Benchmarks only: 1 makes every test of this library solve with the
// straight transcriptions inva_reference and power_product_reference (the
// same bits at the cost of the unoptimised arithmetic); 0, the default,
// with inva and power_product.
void admission_use_reference_arithmetic(int on);

// Benchmarks only: 0 makes the two-group systems (and the single-mode
// memo's fresh records) be formed in full and inverted by inva, as before
// the shared rows; 1 by their shared rows; 2 also from and into the cells'
// kept states where a caller gives them; 3, the default, also decides by
// the certified decision where only the decision is wanted
// (admission_decide_groups). The same decisions and bits at every level.
void admission_use_shared_rows(int level);
int admission_shared_rows(void);  // the level in use

#endif

// Power-control admission arithmetic shared by both libraries' tests: can
// one cell carry all its calls?
//
// One equation per call: the call's received power over its target ratio,
// less the coupled interference of the other calls, equals the noise term.
// The system is solved through the matrix inverse (matrix_inverse.h) and the
// cell is accepted when every power lies in [0, 0.025]. Values are stored in
// single precision and every step is computed in double precision.
//
// Every test's system has two groups of rows (GroupSystem), and a decision
// has two routes:
//   admission_exact    the exact solver: the model's inversion, power
//                      product and acceptance rule, bit for bit, through
//                      the system's shared rows (matrix_inverse_groups.h,
//                      proved equal to the full inversion), O(N^3 / 2)
//   admission_decide   the decision: the certified decision
//                      (admission_certified.h, O(N^2)) where it provably
//                      agrees with the exact solver, else the exact solver
// The single-mode library caches admission_decide's answers by class
// counts (tarq/admission_memo.h); nothing else decides.
//
// Observation does not change the route. Under the debugger a test still
// decides through admission_decide (or the memo); where its trace points
// print the system, the inverse or the powers, it also runs
// admission_traced, the exact arithmetic on the full matrix with the trace
// points of the inversion, and admission_agrees compares the two.
//
// Check mode (SimE_Check_Decisions, `cellsim run --check-decisions`): every
// answer of the certified decision and of the memo is compared with the
// exact solver's, and the first difference ends the run with both answers.
//
// Storage is per library, grown to the largest N seen and kept, so any
// number of calls can be judged and steady-state tests allocate nothing.
// Not reentrant (simulation thread only).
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

// A cell's system as the routes take it: rows [0, n_other) are the other
// class's, rows [n_other, n) class 0's; entry (r, c) off the diagonal is
// off_other[c] in an other-class row and off_class0[c] in a class-0 row,
// diag[c] on the diagonal; noise is the right-hand side (n entries each).
struct GroupSystem {
    int n;
    int n_other;
    const float* off_other;
    const float* off_class0;
    const float* diag;
    const float* noise;
};

// The shared rows of a PowerSystem with every noise entry 3.7632e-15, in
// `rows` (4 n floats, kept by the caller while the result is used).
GroupSystem power_system_groups(const PowerSystem* sys, float* rows);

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

// The exact solver: 1 accept, 0 reject, and the n powers in `powers` when
// it is not null. Untraced, also under the debugger.
int admission_exact(const GroupSystem* s, float* powers);

// The decision: the certified decision where it decides, else
// admission_exact. In check mode a certified answer is compared with the
// exact one (admission_agrees).
int admission_decide(const GroupSystem* s);
// The same for the system of cell `cell` (>= 0), whose certified decision
// reuses what the cell's last one eliminated (admission_certified_kept):
// the same answers.
int admission_decide_in_cell(const GroupSystem* s, int cell);

// The exact arithmetic on the full matrix with its trace points: "matrix"
// (the system), inva's "inva" and "inv", "invers" and "power", the last
// three printing only with a non-null `trace`. The same bits as
// admission_exact. An empty system is accepted.
int admission_traced(const GroupSystem* s, const AdmitTrace* trace, float* powers);

// Compares a fast answer (`route`: "certified", "memo") with the exact one
// for a cell of n calls, n_other of the other class. On a difference,
// ends the run naming both answers and returns 0; else 1. Counted.
int admission_agrees(const char* route, int fast, int exact, int n, int n_other);

// Whether check mode is on for this run.
int admission_checking(void);

// What each route answered since the library was loaded, for tests and
// benchmarks (cellsim_admission_route_counts).
enum AdmissionCount {
    ADMISSION_FROM_MEMO,  // answered by the memo
    ADMISSION_CERTIFIED,  // by the certified decision
    ADMISSION_EXACT,      // by the exact solver (the certified one unsure)
    ADMISSION_COMPARED,   // fast answers compared with the exact one
    ADMISSION_COUNT_KINDS
};
void admission_count(AdmissionCount kind);

// The test of a PowerSystem: its powers (when `powers` is not null) and
// decision by admission_exact, or by admission_traced when `trace` is not
// null.
int power_system_admit(const PowerSystem* sys, const AdmitTrace* trace, float* powers);
// The decision alone, by admission_decide.
int power_system_decide(const PowerSystem* sys);

// The path gain of a call at `distance`: pow(distance, -4) stored as float.
float admit_path_gain(float distance);

#endif

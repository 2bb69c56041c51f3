// Power-control admission test: can one cell carry all its calls?
//
// One equation per call: the call's received power over its target ratio,
// less the coupled interference of the other calls, equals the noise term.
// The system is solved through the matrix inverse (matrix_inverse.h) and the
// cell is accepted when every power lies in [0, 0.025]. Values are stored in
// single precision and every step is computed in double precision.
//
// Cost: one N x N inversion, O(N^3), per decision; cell_admit takes
// repeated decisions from the memo (admission_memo.h) instead. Storage is
// per library, grown to the largest N seen and kept, so any number of calls
// can be judged and steady-state tests allocate nothing. Not reentrant
// (simulation thread only).
//
// Layers, so that the same arithmetic serves a cell's subqueue, plain call
// counts (`cellsim capacity`) and the dual-mode tests:
//   power_system_admit   the system in call order, with its coupling
//   tarq_admit_services  service values of a cell's calls, every call at 1000
//   tarq_admit_counts    numbers of calls of each class
//   cell_admit           the calls held in a cell's subqueue
#ifndef CELLSIM_CELLCTL_ADMISSION_TEST_H
#define CELLSIM_CELLCTL_ADMISSION_TEST_H

// Constants of the test.
#define ADMIT_DISTANCE 1000.0f          // every call's distance (single)
#define ADMIT_PATH_LOSS_EXPONENT (-4.0)
#define ADMIT_GAMMA_CLASS0 0.0546875f   // target ratio of a class-0 call
#define ADMIT_GAMMA_OTHER 0.0203125f    // target ratio of any other call
#define ADMIT_SAME_COUPLING 0.1         // interference weight within a class
#define ADMIT_CROSS_COUPLING 0.7        // interference weight across classes
#define ADMIT_NOISE 3.7632e-15f         // every entry of the right-hand side
#define ADMIT_POWER_MIN 0.0f
#define ADMIT_POWER_MAX 0.025           // compared in double precision

// A cell's power-control system in call order: the n_other calls of the
// other class (service != 0) come first, then the class-0 calls.
struct PowerSystem {
    int n;                  // number of calls
    int n_other;            // calls 0 .. n_other - 1 are of the other class
    const float* gamma;     // n target ratios
    const float* gain;      // n path gains
    double cross_weight;    // the off-diagonal factor across classes, sign
                            // included: -ADMIT_CROSS_COUPLING here
};

// Trace points (debugger only) of the single-mode test; `cell` is the cell
// number the trace lines show, and traces = 0 switches them off.
struct AdmitTrace {
    int traces;
    int cell;
};

// Solves the system and applies the acceptance rule: 1 when every power is
// a number in [0, 0.025] (upper bound compared in double), else 0. The n
// powers go to `powers` when it is not null. An empty system is accepted.
int power_system_admit(const PowerSystem* sys, const AdmitTrace* trace, float* powers);

// The path gain of a call at `distance`: pow(distance, -4) stored as float.
float admit_path_gain(float distance);

// The test on the services of n calls in subqueue order; every call at
// distance 1000. Powers (if not null) come in call order.
int tarq_admit_services(const int* service, int n, const AdmitTrace* trace, float* powers);

// The test on n_other calls of the other class and n_class0 class-0 calls.
int tarq_admit_counts(int n_other, int n_class0, float* powers);

// The test on the calls that subqueue `cell` of the running cell controller
// holds now: 1 accept, 0 reject. Changes nothing. Untraced (SimE_Debug 0)
// and with the memo on, the decision comes from admission_memo_decide.
int cell_admit(int cell);

// Benchmarks only: 1 makes the test solve with the straight transcriptions
// inva_reference and power_product_reference (the same bits at the cost of
// the unoptimised arithmetic); 0, the default, with inva and power_product.
void admission_use_reference_arithmetic(int on);

#endif

// Blocking of a cell whose admission region holds two classes of calls:
// the product-form solution of the loss system over the region, and the
// handover fixed-point approximation built on it.
#ifndef CELLSIM_THEORY_LOSS_FORMULA_H
#define CELLSIM_THEORY_LOSS_FORMULA_H

#include <vector>

namespace cellsim::theory {

// Offered load per cell in Erlangs (arrival rate x mean holding time).
struct ClassLoads {
    double other = 0;   // the other class (service 1)
    double class0 = 0;  // class 0
};

struct Blocking {
    double other = 0;    // probability that an other-class arrival is refused
    double class0 = 0;   // same for class 0
    double overall = 0;  // over all arrivals: (A1 B1 + A0 B0) / (A1 + A0)
};

// The region: limits[n1] is the largest number of class-0 calls admitted
// beside n1 other-class calls, for n1 = 0 .. limits.size() - 1; nothing is
// admitted beyond. It must be coordinate-convex (limits never rise), which
// every admission test whose acceptance survives removing a call gives.
//
// P(n1, n0) ~ A1^n1 / n1! A0^n0 / n0! over the region. An arrival is
// refused in the states from which its class cannot step inside. Exact for
// Poisson arrivals whatever the holding-time distribution (insensitivity),
// hence for a cell without handovers. `overall` weighs the classes by
// their loads, that is by their arrival rates when both classes hold calls
// equally long on average (as the models draw one duration for both).
Blocking product_form_blocking(const std::vector<int>& limits, ClassLoads loads);

// How calls use the cells over their life: the mean time a call holds the
// network and how often it hands over (theory/whole_seconds.h gives both
// for the models' whole-second durations and handover times; for
// continuous exponential durations of mean m and stays of mean s they are
// m and m / s).
struct HandoverTimes {
    double call_mean = 0;           // mean call duration, seconds
    double handovers_per_call = 0;  // mean handovers of a call that no cell refuses
};

struct FixedPoint {
    Blocking blocking;          // refusal probability of a new call, per class; handovers are refused alike
    ClassLoads cell_loads;      // new + handover load per cell, in Erlangs of the time a call holds one cell
    ClassLoads handover_rates;  // handover arrivals per second per cell, per class
    double handover_rate = 0;   // both classes
    int iterations = 0;
};

// The standard fixed-point approximation for a homogeneous network with
// handovers: every cell is offered its new calls plus the handovers of its
// neighbours, taken as Poisson and independent of the cell's state. Each
// visit of a cell holds it for tau = call_mean / (1 + H) on average, H the
// handovers per call, and ends in a handover with probability
// phi = H / (1 + H), the same for every visit (exact when durations and
// stays are memoryless, exponential or their whole-second cuts); a
// handover is admitted or refused by the same region. Per class i, the
// handover rate h_i solves h_i = (lambda_i + h_i) (1 - B_i) phi, with B_i
// the product-form blocking at cell loads (lambda_i + h_i) tau. For
// exponential durations and stays (mu = 1 / m, eta = 1 / s) that is
// h_i = (lambda_i + h_i)(1 - B_i) eta / (mu + eta) at loads
// (lambda_i + h_i) / (mu + eta). `new_loads` are the new-call loads in
// Erlangs of call duration (lambda_i call_mean). An approximation: it
// ignores the correlation between neighbouring cells. Without handovers
// (H = 0) it is the product form.
FixedPoint handover_fixed_point(const std::vector<int>& limits, ClassLoads new_loads, HandoverTimes times);

}  // namespace cellsim::theory

#endif

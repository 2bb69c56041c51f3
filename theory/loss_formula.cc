#include "theory/loss_formula.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace cellsim::theory {

namespace {

// log(A^n / n!), with 0^0 = 1.
double log_term(double a, int n) {
    if (n == 0) return 0.0;
    if (a <= 0.0) return -std::numeric_limits<double>::infinity();
    return n * std::log(a) - std::lgamma(n + 1.0);
}

void check(const std::vector<int>& limits, ClassLoads loads) {
    if (limits.empty() || limits[0] < 0) throw std::invalid_argument("the admission region is empty");
    for (size_t i = 1; i < limits.size(); i++)
        if (limits[i] > limits[i - 1] || limits[i] < 0)
            throw std::invalid_argument("the admission region is not coordinate-convex");
    if (!(loads.other >= 0) || !(loads.class0 >= 0) || !std::isfinite(loads.other) || !std::isfinite(loads.class0))
        throw std::invalid_argument("offered loads must be finite and not negative");
}

// The blocking of all offered calls, each class weighed by its load; loads
// whose sum would overflow are scaled first, so the share stays a number.
double overall_blocking(double other, double b_other, double class0, double b_class0) {
    if (!(other + class0 > 0)) return 0.0;
    if (std::isinf(other + class0)) {
        const double scale = std::max(other, class0);
        other /= scale;
        class0 /= scale;
    }
    return (other * b_other + class0 * b_class0) / (other + class0);
}

}  // namespace

Blocking product_form_blocking(const std::vector<int>& limits, ClassLoads loads) {
    check(limits, loads);
    // Sums of exp(log weight - shift), shift the largest log weight, so
    // that loads of hundreds of Erlangs neither overflow nor underflow.
    double shift = -std::numeric_limits<double>::infinity();
    const int rows = (int)limits.size();
    for (int n1 = 0; n1 < rows; n1++)
        for (int n0 = 0; n0 <= limits[n1]; n0++)
            shift = std::max(shift, log_term(loads.other, n1) + log_term(loads.class0, n0));
    double total = 0, refused_other = 0, refused_class0 = 0;
    for (int n1 = 0; n1 < rows; n1++) {
        const int next_row_limit = n1 + 1 < rows ? limits[n1 + 1] : -1;
        for (int n0 = 0; n0 <= limits[n1]; n0++) {
            const double p = std::exp(log_term(loads.other, n1) + log_term(loads.class0, n0) - shift);
            total += p;
            if (n0 == limits[n1]) refused_class0 += p;
            if (n0 > next_row_limit) refused_other += p;
        }
    }
    Blocking b;
    b.other = refused_other / total;
    b.class0 = refused_class0 / total;
    b.overall = overall_blocking(loads.other, b.other, loads.class0, b.class0);
    return b;
}

FixedPoint handover_fixed_point(const std::vector<int>& limits, ClassLoads new_loads, HandoverTimes times) {
    check(limits, new_loads);
    if (!(times.call_mean > 0) || !std::isfinite(times.call_mean))
        throw std::invalid_argument("the mean call duration must be positive and finite");
    if (!(times.handovers_per_call >= 0) || !std::isfinite(times.handovers_per_call))
        throw std::invalid_argument("the mean number of handovers per call must be finite and not negative");
    const double visits = 1 + times.handovers_per_call;
    const double holding = times.call_mean / visits;             // tau: one visit of a cell
    const double moves_on = times.handovers_per_call / visits;   // phi: a visit ends in a handover
    const double new_other = new_loads.other / times.call_mean;  // arrivals per second
    const double new_class0 = new_loads.class0 / times.call_mean;
    // Start from no blocking (h = lambda H) and iterate: the map is
    // monotone decreasing in h and each step moves towards the solution.
    double h_other = new_other * times.handovers_per_call, h_class0 = new_class0 * times.handovers_per_call;
    FixedPoint fp;
    for (fp.iterations = 1; fp.iterations <= 10000; fp.iterations++) {
        fp.cell_loads = {(new_other + h_other) * holding, (new_class0 + h_class0) * holding};
        fp.blocking = product_form_blocking(limits, fp.cell_loads);
        // Damped half steps: the plain iteration can oscillate at high load.
        const double next_other = (new_other + h_other) * (1 - fp.blocking.other) * moves_on;
        const double next_class0 = (new_class0 + h_class0) * (1 - fp.blocking.class0) * moves_on;
        const double change = std::fabs(next_other - h_other) + std::fabs(next_class0 - h_class0);
        h_other = 0.5 * (h_other + next_other);
        h_class0 = 0.5 * (h_class0 + next_class0);
        if (change <= 1e-13 * (1 + new_other + new_class0)) break;
    }
    fp.cell_loads = {(new_other + h_other) * holding, (new_class0 + h_class0) * holding};
    fp.blocking = product_form_blocking(limits, fp.cell_loads);
    // New calls are refused with the cell's blocking; weigh by new arrivals.
    fp.blocking.overall = overall_blocking(new_loads.other, fp.blocking.other, new_loads.class0, fp.blocking.class0);
    fp.handover_rates = {h_other, h_class0};
    fp.handover_rate = h_other + h_class0;
    return fp;
}

}  // namespace cellsim::theory

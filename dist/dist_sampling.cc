// Sampling procedures for the distributions the kernel does not serve.
// Stateless; every uniform number comes from the kernel. The arithmetic is
// written step by step in the order given, so draws match bit for bit.
#include <math.h>

#include "dist/dist.h"

namespace {

// A uniform draw in (0, 1): zero is drawn again, so no logarithm or
// negative power below ever sees it.
double nonzero_uniform() {
    double u = prim_dist_uniform(1.0);
    while (u == 0.0) u = prim_dist_uniform(1.0);
    return u;
}

// The angle factor of the Box-Muller step, as this decimal and not 2 pi to
// full precision: the draws depend on it.
const double angle_factor = 6.2831852;

}  // namespace

void oms_dist_lognormal_parameters_get(double mean, double variance, double* mu, double* sigma) {
    if (mean == 0.0) {
        *mu = 0.0;
        *sigma = 0.0;
        return;
    }
    double q = log(variance / (mean * mean) + 1.0);
    *sigma = sqrt(q);
    *mu = log(mean) - q / 2.0;
}

double oms_dist_lognormal_from_normal_outcome(double x) { return exp(x); }

double oms_dist_normal_box_mueller_outcome(double mean, double deviation) {
    double u1 = nonzero_uniform();
    double u2 = nonzero_uniform();
    double r = sqrt(log(u1) * -2.0);
    double z = cos(angle_factor * u2) * r;
    return deviation * z + mean;
}

double oms_dist_exponential_outcome(double mean) {
    double u = nonzero_uniform();
    return log(u) * (-mean);
}

double oms_dist_pareto_outcome(double a, double b) {
    double u = nonzero_uniform();
    return pow(u, -1.0 / b) * a;
}

double oms_dist_smoothed_pareto_outcome(double a, double b) {
    double u = nonzero_uniform();
    double t = exp(-1.0 * b);
    if (!(u < t)) return log(u) * -1.0 * a / b;  // exponential body on (0, a]
    return pow(u, -1.0 / b) * (exp(-1.0) * a);   // Pareto tail above a
}

double oms_dist_smoothed_pareto_first_outcome(double a, double b) {
    double u = nonzero_uniform();
    double w = ((b - 1.0) * exp(b) + 1.0) * u / b;
    if (!(w < 1.0)) return log((b * w - 1.0) * u / (b * w - u)) * (a * -1.0 / b);
    return pow(w, 1.0 / (1.0 - b)) * a;
}

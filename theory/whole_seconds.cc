#include "theory/whole_seconds.h"

#include <cmath>
#include <limits>

#include <fmt/core.h>

namespace cellsim::theory {

double whole_seconds(double draw) {
    if (!(draw > 0.0)) return 0.0;
    if (draw >= longest_whole_seconds) return longest_whole_seconds;
    return std::trunc(draw);
}

double whole_second_mean(DrawnTime t) {
    if (t.kind == DrawnTime::Kind::constant) return whole_seconds(t.value);
    const double x = t.value;
    if (!(x > 0)) return 0.0;
    if (std::isinf(x)) return longest_whole_seconds;
    // sum_{k=1}^{C} q^k = q (1 - q^C) / (1 - q), q = e^(-1/x), C = 2^31 - 1:
    // (1 - e^(-C/x)) / (e^(1/x) - 1), in forms that keep their digits for
    // long and short means alike.
    return -std::expm1(-longest_whole_seconds / x) / std::expm1(1.0 / x);
}

double handovers_per_call(DrawnTime call, DrawnTime stay) {
    const double inf = std::numeric_limits<double>::infinity();
    if (stay.kind == DrawnTime::Kind::exponential) {
        if (!(stay.value > 0)) return inf;
        if (std::isinf(stay.value)) return 0.0;
        // The cut stay N has P(N >= k) = p^k, p = e^(-1/s); the stays of a
        // call that lasts d seconds form a renewal sequence whose expected
        // number of points in [0, d] (the first at 0 excluded) is
        // (d + 1)(1 - p) / p, linear in d, so only E[D] matters.
        return (whole_second_mean(call) + 1.0) * std::expm1(1.0 / stay.value);
    }
    const double c = whole_seconds(stay.value);
    if (c < 1) return inf;
    // A handover at c, 2c, ... while the duration d >= k c.
    if (call.kind == DrawnTime::Kind::constant) return std::floor(whole_seconds(call.value) / c);
    const double x = call.value;
    if (!(x > 0)) return 0.0;
    // sum_k P(D >= k c) = sum_k e^(-k c / x) = 1 / (e^(c/x) - 1).
    return 1.0 / std::expm1(c / x);
}

std::string drawn_time_text(DrawnTime t) {
    return fmt::format("{} ({:g})", t.kind == DrawnTime::Kind::exponential ? "exponential" : "constant", t.value);
}

}  // namespace cellsim::theory

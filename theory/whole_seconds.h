// Call durations and handover times as the models use them: every draw is
// cut to whole seconds (truncated towards zero; a negative or NaN draw
// gives 0, a draw of 2^31 - 1 seconds or more gives 2^31 - 1). The loss
// formulas need the means of those cut times, not of the distributions
// drawn from, and the handover fixed point the mean number of handovers a
// call makes under the controller's rule: a call with `remain` seconds
// left and a cut handover time nht ends after `remain` when remain < nht,
// else hands over after nht seconds with remain - nht left.
#ifndef CELLSIM_THEORY_WHOLE_SECONDS_H
#define CELLSIM_THEORY_WHOLE_SECONDS_H

#include <string>

namespace cellsim::theory {

// The largest whole-second time (2^31 - 1 s, about 68 years).
inline constexpr double longest_whole_seconds = 2147483647.0;

// The cut of one draw.
double whole_seconds(double draw);

// A time as a distribution text draws it, before the cut.
struct DrawnTime {
    enum class Kind { exponential, constant };
    Kind kind = Kind::exponential;
    double value = 0;  // the exponential's mean, or the constant
};

// "exponential (70)" -> 1 / (e^(1/70) - 1) = 69.50...: the mean of the cut,
// E[floor X] = sum_{k=1}^{2^31-1} e^(-k/x) for an exponential of mean x;
// the cut constant for a constant.
double whole_second_mean(DrawnTime t);

// The mean number of handovers of a call that no cell refuses, with call
// durations drawn as `call` and handover times as `stay`: for exponential
// stays of mean s (cut stays geometric, P(nht >= k) = e^(-k/s)),
// (E[D] + 1)(e^(1/s) - 1) whatever the call durations; for a constant stay
// c >= 1, E[floor(D / c)]. Infinite for stays that are always cut to 0
// (the call hands over without end).
double handovers_per_call(DrawnTime call, DrawnTime stay);

// For people: "exponential (70)", "constant (70.5)".
std::string drawn_time_text(DrawnTime t);

}  // namespace cellsim::theory

#endif

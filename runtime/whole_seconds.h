/* Draws turned into whole simulated seconds (call durations, handover
 * times). The conversion saturates instead of leaving the range of int,
 * which C++ leaves undefined: a negative or NaN draw gives 0 seconds, a
 * draw of 2^31 - 1 seconds or more (infinity included) gives INT_MAX, about
 * 68 years, so such a call simply outlasts any run. Within range the draw
 * is truncated towards zero, as a plain cast does. */
#ifndef CELLSIM_RUNTIME_WHOLE_SECONDS_H
#define CELLSIM_RUNTIME_WHOLE_SECONDS_H

#include <limits.h>

static inline int whole_seconds(double draw) {
    if (!(draw > 0.0)) return 0; /* negative, zero or NaN */
    if (draw >= (double)INT_MAX) return INT_MAX;
    return (int)draw;
}

#endif

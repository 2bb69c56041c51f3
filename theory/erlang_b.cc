/*
 * Adds circuits one at a time, so no factorial can overflow.
 */
#include "theory/erlang_b.h"

namespace cellsim::theory {

double erlang_b(int servers, double erlangs) {
    double b = 1.0;
    // With erlangs = 2, b goes 1, 2/3, 0.4.
    for (int n = 1; n <= servers; n++) b = erlangs * b / (n + erlangs * b);
    return b;
}

}  // namespace cellsim::theory

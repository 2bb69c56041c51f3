// Erlang's loss formula for one class of calls on `servers` circuits.
#ifndef CELLSIM_THEORY_ERLANG_B_H
#define CELLSIM_THEORY_ERLANG_B_H

namespace cellsim::theory {

// The blocking probability of a call offered `erlangs` of load to
// `servers` circuits (servers >= 0, erlangs >= 0), by the stable recursion
// B(0) = 1, B(n) = A B(n-1) / (n + A B(n-1)).
double erlang_b(int servers, double erlangs);

}  // namespace cellsim::theory

#endif

// A scripted source for prim_dist_uniform: the test says which uniform
// numbers the kernel hands out, in order.
#ifndef CELLSIM_TESTS_DIST_SCRIPTED_UNIFORM_H
#define CELLSIM_TESTS_DIST_SCRIPTED_UNIFORM_H

#include <vector>

namespace scripted_uniform {

void script(std::vector<double> values);  // replaces what is left
int draws();                              // calls since the last script()
int left();                               // values not yet handed out
bool overrun();                           // a call found the script empty
bool limits_were_one();                   // every call asked for [0, 1)

}  // namespace scripted_uniform

#endif

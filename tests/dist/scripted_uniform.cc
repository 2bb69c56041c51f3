/*
 * Hands the scripted numbers to the code under test one by one through prim_dist_uniform. Calls
 * and flags accumulate until script() is called again, so a test scripts first, samples next and
 * then reads the counters. An exhausted script still counts calls.
 */
#include "scripted_uniform.h"

#include <cstddef>

#include "kernel/api/kernel_api.h"

namespace scripted_uniform {
namespace {
std::vector<double> values;
size_t next = 0;
int calls = 0;
bool empty_hit = false;
bool limits_one = true;
}  // namespace

void script(std::vector<double> v) {
    values = std::move(v);
    next = 0;
    calls = 0;
    empty_hit = false;
    limits_one = true;
}
int draws() { return calls; }
int left() { return static_cast<int>(values.size() - next); }
bool overrun() { return empty_hit; }
bool limits_were_one() { return limits_one; }

}  // namespace scripted_uniform

extern "C" double prim_dist_uniform(double limit) {
    using namespace scripted_uniform;
    ++calls;
    if (limit != 1.0) limits_one = false;
    if (next >= values.size()) {
        empty_hit = true;
        return 0.5;  // never 0.0, so a redraw loop cannot spin on an empty script
    }
    return values[next++];
}

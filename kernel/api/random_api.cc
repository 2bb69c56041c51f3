// C ABI of the run's random numbers and kernel distributions.
#include "random/distribution.h"
#include "random/random.h"
#include "runtime/kernel_api.h"

extern "C" {

double prim_dist_uniform(double limit) { return cellsim::random::uniform(limit); }

KernelDist prim_dist_load(const char* name, double arg1, double arg2) {
    if (!name) return nullptr;
    try {
        return cellsim::random::load_distribution(name, arg1, arg2);
    } catch (...) {  // out of memory: no distribution
        return nullptr;
    }
}

// A null distribution draws NaN: the models guard their null handles, and
// the NaN marks any draw that slips past them in the results.
double prim_dist_outcome(KernelDist dist) { return cellsim::random::draw(dist); }

}

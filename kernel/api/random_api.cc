// C ABI of the run's random numbers and kernel distributions.
#include <fmt/core.h>

#include "api/api_context.h"
#include "random/distribution.h"
#include "random/random.h"
#include "kernel/api/kernel_api.h"

extern "C" {

double prim_dist_uniform(double limit) { return cellsim::random::uniform(limit); }

KernelDist prim_dist_load(const char* name, double arg1, double arg2) {
    if (!name) return nullptr;
    try {
        KernelDistribution* dist = cellsim::random::load_distribution(name, arg1, arg2);
        if (dist != nullptr && !dist->valid)
            if (auto* run = cellsim::api::run_for("prim_dist_load"))
                run->report_error(
                    fmt::format("distribution \"{} ({:g}, {:g})\": arguments outside the range of {}, "
                                "which needs {}",
                                name, arg1, arg2, name, cellsim::random::argument_range(*dist)));
        return dist;
    } catch (...) {  // out of memory: no distribution
        return nullptr;
    }
}

// A null distribution draws NaN: the models guard their null handles, and
// the NaN marks any draw that slips past them in the results.
double prim_dist_outcome(KernelDist dist) {
    const double x = cellsim::random::draw(dist);
    // One addition per draw keeps the culprit of a standstill at hand.
    if (cellsim::core::Run* run = cellsim::core::active_run(); run != nullptr && run->now() + x == run->now())
        [[unlikely]]
        run->note_still_draw(dist);
    return x;
}
}

// Mean and variance of a loaded distribution from its name and its two
// arguments (a, b), without drawing.
#include <string.h>

#include "dist/dist.h"
#include "dist/dist_internal.h"
#include "runtime/kernel.h"

namespace {

bool named(const DistHandle* handle, const char* name) { return strcmp(handle->name, name) == 0; }

// A handle read from a file has values instead of arguments: its moments
// are those of one cycle of the replayed values (NaN when it holds none).
// Every handle outside the cache was read from a file.
bool file_backed(const DistHandle* handle) { return !dist_cache_holds(handle); }

double replay_mean(const DistHandle* handle) {
    double sum = 0.0;
    for (int i = 0; i < handle->u.file.value_count; ++i) sum += handle->u.file.values[i];
    return sum / handle->u.file.value_count;
}

double replay_variance(const DistHandle* handle) {
    double mean = replay_mean(handle);
    double sum = 0.0;
    for (int i = 0; i < handle->u.file.value_count; ++i) {
        double d = handle->u.file.values[i] - mean;
        sum += d * d;
    }
    return sum / handle->u.file.value_count;
}

}  // namespace

double oms_dist_mean_compute(DistHandle* handle) {
    if (file_backed(handle)) return replay_mean(handle);
    double a = handle->u.args.first;
    double b = handle->u.args.second;
    if (named(handle, "chi_square")) return a;
    if (named(handle, "constant")) return a;
    if (named(handle, "exponential")) return a;
    if (named(handle, "normal")) return a;
    if (named(handle, "poisson")) return a;
    if (named(handle, "uniform")) return (a + b) / 2.0;
    if (named(handle, "fast_normal")) return a;
    if (named(handle, "erlang")) return b;
    if (named(handle, "weibull")) return exp(lgamma(1.0 / a)) * (b / a);
    prim_sim_message("Unknown Distribution: Returning first argument as mean", nullptr);
    return a;
}

double oms_dist_variance_compute(DistHandle* handle) {
    if (file_backed(handle)) return replay_variance(handle);
    double a = handle->u.args.first;
    double b = handle->u.args.second;
    if (named(handle, "chi_square")) return 2.0 * a;
    if (named(handle, "constant")) return 0.0;
    if (named(handle, "exponential")) return a * a;
    if (named(handle, "normal")) return b;
    if (named(handle, "poisson")) return a;
    if (named(handle, "uniform")) return (b - a) * (b - a) / 12.0;
    if (named(handle, "fast_normal")) return b;
    if (named(handle, "erlang")) return b * b / a;
    if (named(handle, "weibull"))
        return (b * b / a) * (2.0 * exp(lgamma(2.0 / a)) - exp(lgamma(1.0 / a)) * exp(lgamma(1.0 / a)) / a);
    prim_sim_message("Unknown Distribution: Returning seconds argument as variance", nullptr);
    return b;
}

// One draw from a loaded distribution: the kernel's when it serves the
// name, else the handle's outcome procedure.
#include <stdio.h>

#include "dist/dist.h"
#include "dist/dist_internal.h"

namespace {

// A handle with nothing to draw from: a data file that could not be read,
// or a name whose constant fallback the kernel could not load either.
double end_run_without_source(DistHandle* handle) {
    char line1[dist_line_size];
    const char* line2;
    if (!dist_cache_holds(handle)) {
        snprintf(line1, sizeof line1, "Scripted distribution file \"%s\" could not be read: no values to draw from.",
                 handle->u.file.path ? handle->u.file.path : "");
        line2 = "Please check the name of the file you entered .....";
    } else {
        snprintf(line1, sizeof line1, "Distribution \"%s\" could not be loaded: no outcome to draw from.",
                 handle->name);
        line2 = "Please check the input string .....";
    }
    prim_sim_end(line1, line2, nullptr, nullptr);
    return 0.0;
}

}  // namespace

double oms_dist_outcome(DistHandle* handle) {
    if (handle->kernel_dist) return prim_dist_outcome(handle->kernel_dist);
    // The loaders give file-backed handles the name "scripted"; telling the
    // kind by the procedure itself also keeps a file-backed handle loaded
    // under another name from being called with the two arguments.
    if (handle->outcome.file == oms_dist_scripted_file_outcome)
        return handle->outcome.file(handle, &handle->u.file.next_index);
    if (handle->outcome.args) return handle->outcome.args(handle->u.args.first, handle->u.args.second);
    return end_run_without_source(handle);
}

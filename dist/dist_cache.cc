// The library's distribution cache: parametric handles shared by name and
// exact arguments, the kernel's distribution name list fetched once, and
// the rotation index where the last successful name search ended.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dist/dist.h"
#include "dist/dist_internal.h"

// The run the kernel is executing, when the kernel tells it. Kernel
// distributions belong to one run, so a cache filled in an earlier run of
// the same process must not hand out their handles. Weak, so the library
// still loads in a kernel without it; then the cache lives as long as the
// library.
extern "C" uint64_t prim_sim_run_id(void) __attribute__((weak));

namespace {

KernelList* cache;      // the DistHandles made by oms_dist_load; null until its first call
KernelList* name_list;  // prg_tfile_name_list_get(15), fetched with the cache
int name_count;         // its length at that time
int rotation_index;     // where the next name search starts
uint64_t cache_run;     // the run the cache was filled in

void release_parametric(DistHandle* handle) { free(handle); }

// Forgets a cache filled in an earlier run: its handles, its list and the
// name list, which the next load fetches again.
void follow_run() {
    if (!prim_sim_run_id || !cache) return;
    if (prim_sim_run_id() == cache_run) return;
    while (prim_prg_list_size(cache) > 0) release_parametric(static_cast<DistHandle*>(prim_prg_list_remove(cache, 0)));
    prim_prg_mem_free(cache);
    cache = nullptr;
    if (name_list) {
        prg_list_free(name_list);
        prg_mem_free(name_list);
    }
    name_list = nullptr;
    name_count = 0;
    rotation_index = 0;
}

DistHandle* cached(const char* name, double first, double second) {
    int size = prim_prg_list_size(cache);
    for (int i = 0; i < size; ++i) {
        auto* entry = static_cast<DistHandle*>(prim_prg_list_access(cache, i));
        if (strcmp(entry->name, name) == 0 && entry->u.args.first == first && entry->u.args.second == second)
            return entry;
    }
    return nullptr;
}

// The kernel's distribution for name, when the name list has it. The
// search starts where the last match was found, so loading the same name
// again succeeds at its first probe.
KernelDist kernel_load(const char* name, double first, double second) {
    for (int j = 0; j < name_count; ++j) {
        int position = (rotation_index + j) % name_count;
        auto* entry = static_cast<const char*>(prg_list_access(name_list, position));
        if (entry && strcmp(entry, name) == 0) {
            rotation_index = position;
            return prim_dist_load(name, first, second);
        }
    }
    return nullptr;
}

// Unknown names are served by a kernel constant equal to the first
// argument, and said so once, when the handle is made.
void fall_back_to_constant(DistHandle* handle) {
    char line1[dist_line_size];
    char line2[dist_line_size];
    snprintf(line1, sizeof line1, "Unable to load specified distribution \"%s (%.2f, %.2f)\".", handle->name,
             handle->u.args.first, handle->u.args.second);
    snprintf(line2, sizeof line2, "Loading a \"constant (%.2f)\" distribution instead.", handle->u.args.first);
    handle->kernel_dist = prim_dist_load("constant", handle->u.args.first, 0.0);
    prim_sim_message(line1, line2);
}

}  // namespace

DistHandle* oms_dist_load(const char* name, double first, double second) {
    if (!name || !dist_name_fits(name)) {
        dist_report_load_failure(name);
        return nullptr;
    }
    follow_run();
    if (!cache) {
        cache = prim_prg_list_create();
        name_list = prg_tfile_name_list_get(PRG_TFILE_DISTRIBUTION);
        name_count = name_list ? prg_list_size(name_list) : 0;
        cache_run = prim_sim_run_id ? prim_sim_run_id() : 0;
    } else if (DistHandle* shared = cached(name, first, second)) {
        shared->reference_count += 1;
        return shared;
    }

    DistHandle* handle = dist_handle_new(name);
    if (!handle) return nullptr;
    handle->u.args.first = first;
    handle->u.args.second = second;

    handle->kernel_dist = kernel_load(name, first, second);
    if (!handle->kernel_dist) {
        if (strcmp(name, "oms_pareto") == 0) handle->outcome.args = oms_dist_pareto_outcome;
        else if (strcmp(name, "smoothed pareto") == 0) handle->outcome.args = oms_dist_smoothed_pareto_outcome;
        else fall_back_to_constant(handle);
    }
    prim_prg_list_insert(cache, handle, PRIM_LIST_POS_TAIL);
    return handle;
}

bool dist_cache_holds(const DistHandle* handle) {
    if (!cache) return false;
    int size = prim_prg_list_size(cache);
    for (int i = 0; i < size; ++i)
        if (prim_prg_list_access(cache, i) == handle) return true;
    return false;
}

void oms_dist_destroy(DistHandle* handle) {
    if (!handle) return;
    handle->reference_count -= 1;
    if (handle->reference_count != 0) return;
    if (cache) {
        int size = prim_prg_list_size(cache);
        for (int i = 0; i < size; ++i) {
            if (prim_prg_list_access(cache, i) == handle) {
                prim_prg_list_remove(cache, i);
                release_parametric(handle);
                return;
            }
        }
    }
    // Not cached: a handle read from a file, which owns its values.
    free(handle->u.file.values);
    free(handle->u.file.path);
    free(handle);
}

// File-backed handles: the entries of a data file replayed in order and
// started again from the first after the last. Never cached: every load
// reads its file again.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dist/dist.h"
#include "dist/dist_internal.h"

namespace {

char* copy_text(const char* text) {
    size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(length));
    if (copy) memcpy(copy, text, length);
    return copy;
}

}  // namespace

DistHandle* oms_dist_load_from_file(const char* name, const char* path) {
    if (!name || !dist_name_fits(name)) {
        dist_report_load_failure(name);
        return nullptr;
    }
    if (!path) path = "";
    DistHandle* handle = dist_handle_new(name);
    if (!handle) return nullptr;
    handle->u.file.path = copy_text(path);

    KernelList* entries = prim_prg_gdf_read(path);
    if (!entries) {
        char line1[dist_line_size];
        char line2[dist_line_size];
        snprintf(line1, sizeof line1, "Unable to read file: \"%s\". Please check the name of the file you entered",
                 path);
        snprintf(line2, sizeof line2, "Use \"cellsim find-model %s\" to verify that", path);
        prim_prg_odb_print_minor(line1, line2, "file is contained in one of the directories in your \"model_dirs\".",
                                 static_cast<const char*>(nullptr));
        // Returned without values: its first draw ends the run (oms_dist_outcome).
        return handle;
    }

    int count = prim_prg_list_size(entries);
    handle->outcome.file = oms_dist_scripted_file_outcome;
    handle->u.file.next_index = 0;
    handle->u.file.value_count = count;
    handle->u.file.values = count > 0 ? static_cast<double*>(malloc(sizeof(double) * count)) : nullptr;
    if (count > 0 && !handle->u.file.values) handle->u.file.value_count = 0;
    for (int i = 0; i < handle->u.file.value_count; ++i)
        handle->u.file.values[i] = dist_text_to_double(static_cast<const char*>(prim_prg_list_access(entries, i)));
    prim_prg_list_free(entries);
    prim_prg_mem_free(entries);
    return handle;
}

double oms_dist_scripted_file_outcome(DistHandle* handle, int32_t* next_index) {
    if (handle->u.file.value_count <= 0) {
        // An empty file leaves nothing to replay; dividing by its count
        // would be undefined.
        char line1[dist_line_size];
        snprintf(line1, sizeof line1, "Scripted distribution file \"%s\" holds no values to draw from.",
                 handle->u.file.path ? handle->u.file.path : "");
        prim_sim_end(line1, "Please check the contents of the file .....", nullptr, nullptr);
        return 0.0;
    }
    double value = handle->u.file.values[*next_index];
    *next_index = (*next_index + 1) % handle->u.file.value_count;
    return value;
}

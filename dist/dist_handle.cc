// Making a handle, the same for the cache and for data files.
#include <stdlib.h>
#include <string.h>

#include "dist/dist_internal.h"

bool dist_name_fits(const char* name) { return strlen(name) < DIST_NAME_SIZE; }

DistHandle* dist_handle_new(const char* name) {
    auto* handle = static_cast<DistHandle*>(calloc(1, sizeof(DistHandle)));
    if (!handle) {
        dist_report_load_failure(name);
        return nullptr;
    }
    strcpy(handle->name, name);
    handle->reference_count = 1;
    return handle;
}

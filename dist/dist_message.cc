// The load failure report shared by the text loaders and oms_dist_load.
#include <stdio.h>
#include <string.h>

#include "dist/dist_internal.h"

bool dist_name_fits(const char* name) { return strlen(name) < DIST_NAME_SIZE; }

void dist_report_load_failure(const char* text) {
    char line1[dist_line_size];
    snprintf(line1, sizeof line1, "Error loading distribution \"%s\"", text ? text : "");
    prim_sim_end(line1, "Please check the input string .....", nullptr, nullptr);
}

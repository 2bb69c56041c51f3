// The load failure report shared by the text loaders and the handle makers.
#include <stdio.h>

#include "dist/dist_internal.h"

void dist_report_load_failure(const char* text) {
    char line1[dist_line_size];
    snprintf(line1, sizeof line1, "Error loading distribution \"%s\"", text ? text : "");
    prim_sim_end(line1, "Please check the input string .....", nullptr, nullptr);
}

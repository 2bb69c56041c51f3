// The text form of a distribution: "name (first, second)", a bare name,
// "scripted path", and the refused "unset" and placeholder words left in an
// attribute that was never filled in.
#include <stdio.h>
#include <string.h>

#include "dist/dist.h"
#include "dist/dist_internal.h"

namespace {

bool is_one_of(const char* token, const char* const* words) {
    for (; *words; ++words)
        if (strcmp(token, *words) == 0) return true;
    return false;
}

const char* const first_placeholders[] = {"mean", "order", "min", "location", "shape", nullptr};
const char* const second_placeholders[] = {"variance", "shape", "max", "scale", nullptr};
const char* const scaled_second_placeholders[] = {"variance", "shape", "max", "scale", "success_prob", nullptr};

// Both loaders: the scaled one also refuses "success_prob" and multiplies
// the first argument.
DistHandle* load_text(const char* spec, bool scaled, double scale) {
    KernelList* tokens = prg_str_decomp(spec ? spec : "", " (,)");
    int count = tokens ? prg_list_size(tokens) : 0;
    auto token = [&](int i) { return i < count ? static_cast<const char*>(prg_list_access(tokens, i)) : ""; };

    DistHandle* handle = nullptr;
    bool failed = false;
    const char* name = token(0);
    if (count == 0 || strcmp(name, "unset") == 0) {
        failed = true;
    } else if (strcmp(name, "scripted") == 0) {
        if (count == 2) handle = oms_dist_load_from_file("scripted", token(1));
        else failed = true;
    } else if (is_one_of(token(1), first_placeholders) ||
               is_one_of(token(2), scaled ? scaled_second_placeholders : second_placeholders) ||
               !dist_name_fits(name)) {
        // A name too long for the handle is refused rather than cut into a
        // name that could share another distribution's handle.
        failed = true;
    } else {
        double first = dist_text_to_double(token(1));
        double second = dist_text_to_double(token(2));
        if (scaled) first = first * scale;
        handle = oms_dist_load(name, first, second);
    }

    if (tokens) {
        prg_list_free(tokens);
        prg_mem_free(tokens);
    }
    if (failed) {
        dist_report_load_failure(spec);
        return nullptr;
    }
    return handle;
}

}  // namespace

DistHandle* oms_dist_load_from_string(const char* spec) { return load_text(spec, false, 1.0); }

DistHandle* oms_dist_scaled_load_from_string(const char* spec, double scale) { return load_text(spec, true, scale); }

void oms_dist_parameters_get(char* text, double* first, double* second) {
    *first = 0.0;
    *second = 0.0;
    if (!text) return;
    // strtok_r: the split is the same as strtok's, without its hidden state.
    char* state = nullptr;
    double* results[2] = {first, second};
    char* token = strtok_r(text, ", :;", &state);
    for (int i = 0; i < 2 && token; ++i) {
        if (sscanf(token, "%lf", results[i]) != 1) *results[i] = 0.0;
        if (i == 0) token = strtok_r(nullptr, ", :;", &state);
    }
}

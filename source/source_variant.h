// What differs between the call sources of the two libraries: the call
// generation's service threshold, distance range and rounding, and its
// console lines. Each library declares its table (tarq_source_variant in
// tarq/tarq_source_variant.cc, dual_source_variant in
// dualmode/dual_variants.cc) and passes it to the states of its process
// model (source_model.h), which hand it to call generation.
#ifndef CELLSIM_SOURCE_SOURCE_VARIANT_H
#define CELLSIM_SOURCE_SOURCE_VARIANT_H

struct SourceVariant {
    double service_threshold;       // service 1 when the draw on [0, 10) exceeds it
    double distance_span;           // "distance" = draw on [0, span) + 10.0
    int distance_single_precision;  // 1: "distance" rounded to float and back
    int service_before_distance;    // field order of the formatted form
    const char* service_format;     // printf with the service draw (double); null: none
    const char* distance_format;    // printf with the distance before rounding; null: none
};

#endif

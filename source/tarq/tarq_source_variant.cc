// The TARQ_subnet-scenario1 call source's variant: distances on [10, 100)
// in double, no console lines in call generation.
#include "source/tarq/tarq_source_variant.h"

const SourceVariant tarq_source_variant = {
    4.0,      // service_threshold
    90.0,     // distance_span
    0,        // distance_single_precision
    0,        // service_before_distance
    nullptr,  // service_format
    nullptr,  // distance_format
};

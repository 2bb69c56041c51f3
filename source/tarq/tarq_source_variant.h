// The TARQ_subnet-scenario1 call source's table of differences.
#ifndef CELLSIM_SOURCE_TARQ_TARQ_SOURCE_VARIANT_H
#define CELLSIM_SOURCE_TARQ_TARQ_SOURCE_VARIANT_H

#include "source/source_variant.h"

extern const SourceVariant tarq_source_variant;

#endif

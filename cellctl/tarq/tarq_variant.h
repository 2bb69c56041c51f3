// The TARQ_subnet-scenario1 cell controller's table of differences.
#ifndef CELLSIM_CELLCTL_TARQ_TARQ_VARIANT_H
#define CELLSIM_CELLCTL_TARQ_TARQ_VARIANT_H

#include "cellctl/cellctl_variant.h"

extern const CellctlVariant tarq_cellctl_variant;

#endif

// The dual-mode library's tables of differences (dual_variants.cc): its
// call source's and its cell controller's.
#ifndef CELLSIM_DUALMODE_DUAL_VARIANTS_H
#define CELLSIM_DUALMODE_DUAL_VARIANTS_H

#include "cellctl/cellctl_variant.h"
#include "source/source_variant.h"

extern const SourceVariant dual_source_variant;
extern const CellctlVariant dual_cellctl_variant;

#endif

#include "source_revision.h"

// Generated at every build by cmake/source_revision.cmake; only this file
// includes it, so a new revision recompiles one file.
#include "cellsim_source_revision.h"

namespace cellsim::cli {

const char* source_revision() { return CELLSIM_SOURCE_REVISION; }

}  // namespace cellsim::cli

// The source revision cellsim was built from (`git describe --always
// --dirty` of the source tree at build time; "unknown" when it was not a
// git checkout), recorded with every run beside the version.
#ifndef CELLSIM_CLI_SOURCE_REVISION_H
#define CELLSIM_CLI_SOURCE_REVISION_H

namespace cellsim::cli {

const char* source_revision();

}  // namespace cellsim::cli

#endif

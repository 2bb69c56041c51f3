// Ties every model library to the kernel release it was built for: this
// object is always linked in (whole archive), and its reference to the
// marker makes a library built for another release fail to load.
#include "kernel/api/kernel_api.h"

namespace {
__attribute__((used)) int* const release_marker_ref = &This_File_Was_Compiled_With_Kernel_Release_70;
}

// The release marker every model library references: a plug-in built
// against another kernel release names a different symbol and fails to
// load, with the loader naming the missing marker.
#include "kernel/api/kernel_api.h"

extern "C" {
int This_File_Was_Compiled_With_Kernel_Release_70 = 70;
}

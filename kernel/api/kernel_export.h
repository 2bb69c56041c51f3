/* What the kernel library exports. It is built with hidden visibility
 * (kernel/CMakeLists.txt): only declarations marked CELLSIM_EXPORT are
 * seen by the programs and plug-ins that link it. Two kinds carry it: the
 * plug-in ABI (kernel_api.h, every declaration) and the C++ API of the
 * tools (kernel/include/cellsim/). Everything else in the kernel is
 * internal; tests reach it through the static cellsim_kernel_internals.
 * For a plug-in the mark on a declaration only says where the definition
 * lives. */
#ifndef CELLSIM_KERNEL_API_KERNEL_EXPORT_H
#define CELLSIM_KERNEL_API_KERNEL_EXPORT_H

#define CELLSIM_EXPORT __attribute__((visibility("default")))

#endif

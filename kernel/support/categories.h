// Memory categories (Vos_Catmem_*): named pools of fixed-size blocks with
// an initialisation procedure, counted for leak reports.
//
// Registering a name again makes a second, separate category: the two
// model libraries of a process may use the same name and must not share
// state. Categories live for the process, like the model statics that
// hold their handles.
#ifndef CELLSIM_KERNEL_SUPPORT_CATEGORIES_H
#define CELLSIM_KERNEL_SUPPORT_CATEGORIES_H

#include "kernel/api/kernel_api.h"

namespace cellsim::support {

// Null for a null name or a size <= 0.
VosCategory* register_category(const char* name, int block_size, VosT_Init_Proc init);

// `count` contiguous blocks, each passed to the init procedure; null for a
// null category, count <= 0, or no memory.
void* category_alloc(VosCategory* category, int count);

// Gives back an allocation of category_alloc (all its blocks). Null is
// ignored; a pointer that is not a live allocation (released
// twice, or never handed out) is reported on standard error and ignored.
void category_dealloc(void* blocks);

}  // namespace cellsim::support

#endif

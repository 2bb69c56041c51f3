// Operations on kernel lists (prg_list_* and prim_prg_list_*).
//
// Position codes, for insert, access and remove: 0 .. n-1 an element
// (insert also takes n, the end); PRIM_LIST_POS_TAIL (-2) the last element
// (insert: after it); -1 the first (insert: before it). Any other code:
// access and remove give null, insert refuses and leaves the list as it was
// (the element stays the caller's). A null list is empty and unchangeable.
#ifndef CELLSIM_KERNEL_SUPPORT_KERNEL_LIST_H
#define CELLSIM_KERNEL_SUPPORT_KERNEL_LIST_H

#include "support/prg_memory.h"

namespace cellsim::support {

int list_size(const KernelList* list);
void* list_access(const KernelList* list, int position);
bool list_insert(KernelList* list, void* element, int position);
void* list_remove(KernelList* list, int position);
// Releases every element (blocks of alloc_block) and empties the list.
void list_free_elements(KernelList* list);

}  // namespace cellsim::support

#endif

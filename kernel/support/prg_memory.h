// Blocks and lists that the prg and kernel calls hand to the models.
//
// Every allocation carries a 16-byte header in front of what the caller
// sees, naming it a plain block or a list, so prg_mem_free can release
// either. Live allocations are also kept in a set: a second release or a
// pointer the kernel did not hand out is reported on standard error and
// ignored, instead of corrupting the heap.
#ifndef CELLSIM_KERNEL_SUPPORT_PRG_MEMORY_H
#define CELLSIM_KERNEL_SUPPORT_PRG_MEMORY_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "kernel/api/kernel_api.h"

// The ABI's list type: elements in order, owned by whoever fills it.
struct KernelList {
    std::vector<void*> elements;
};

namespace cellsim::support {

// A block of `bytes` (0 allowed), aligned for any type; null when out of
// memory.
void* alloc_block(size_t bytes);

// A block holding `text` and a terminating NUL.
char* alloc_text(std::string_view text);

// A new empty list; null when out of memory.
KernelList* alloc_list();

// A list of text blocks, one per string.
KernelList* text_list(const std::vector<std::string_view>& texts);
KernelList* text_list(const std::vector<std::string>& texts);

// Releases a block or a list (a list's elements are not touched: empty it
// first). Null is ignored.
void release(void* p);

}  // namespace cellsim::support

#endif

// A test seam: what the support libraries' memory holds, for tests that
// check a run or a library gives back what it took. The kernel and the
// tools never ask; the counts live beside the memory they count
// (categories.cc, prg_memory.cc).
#ifndef CELLSIM_SUPPORT_MEMORY_COUNTS_H
#define CELLSIM_SUPPORT_MEMORY_COUNTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace cellsim::support::for_tests {

// Blocks of one memory category (Vos_Catmem_*): blocks handed out since
// registration, and blocks not yet given back.
struct CategoryUsage {
    std::string name;
    int block_size = 0;
    uint64_t allocated = 0;
    uint64_t live = 0;
};
// Every category registered in this process, in registration order.
std::vector<CategoryUsage> category_usage();

// prim_prg_mem_alloc blocks and kernel lists not yet released.
uint64_t live_prg_blocks();

}  // namespace cellsim::support::for_tests

#endif

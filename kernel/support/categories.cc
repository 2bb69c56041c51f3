/*
 * Hands out runs of equal-sized blocks from malloc and counts them per category. category_alloc
 * puts a Header before the blocks and records their address in a process-wide set.
 * category_dealloc receives just that address, so it consults the set first, then reads the header
 * to learn which category's count to lower.
 */
#include "support/categories.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <unordered_set>

#include "support/memory_counts.h"
#include "support/support.h"

// The ABI's opaque category type.
struct VosCategory {
    std::string name;
    int block_size;
    VosT_Init_Proc init;
    // Both counters are in blocks, not calls: allocating 3 adds 3 to each, and releasing lowers
    // `live` alone.
    uint64_t allocated = 0;
    uint64_t live = 0;
};

namespace cellsim::support {
namespace {

// The alignment makes the header's size a multiple of the strictest standard alignment, so the
// blocks right after it are aligned as malloc's own memory is.
struct alignas(alignof(std::max_align_t)) Header {
    int32_t count;
    VosCategory* category;
};

// Live allocations, looked up before a header is read (see prg_memory.h).
std::unordered_set<const void*>& live() {
    static std::unordered_set<const void*> set;
    return set;
}

// A deque keeps every category at its address as more are registered.
std::deque<VosCategory>& categories() {
    static std::deque<VosCategory> all;
    return all;
}

}  // namespace

VosCategory* register_category(const char* name, int block_size, VosT_Init_Proc init) {
    if (!name || block_size <= 0) return nullptr;
    try {
        return &categories().emplace_back(VosCategory{name, block_size, init});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* category_alloc(VosCategory* category, int count) {
    if (!category || count <= 0) return nullptr;
    size_t size = static_cast<size_t>(category->block_size);
    // Dividing avoids the overflow that multiplying count by size could cause before the
    // comparison.
    if (static_cast<size_t>(count) > (SIZE_MAX - sizeof(Header)) / size) return nullptr;
    void* raw = std::malloc(sizeof(Header) + size * static_cast<size_t>(count));
    if (!raw) return nullptr;
    auto* h = static_cast<Header*>(raw);
    h->count = count;
    h->category = category;
    char* blocks = reinterpret_cast<char*>(h + 1);
    try {
        live().insert(blocks);
    } catch (const std::bad_alloc&) {
        std::free(raw);
        return nullptr;
    }
    if (category->init)
        for (int i = 0; i < count; ++i) category->init(blocks + size * static_cast<size_t>(i));
    category->allocated += static_cast<uint64_t>(count);
    category->live += static_cast<uint64_t>(count);
    return blocks;
}

void category_dealloc(void* blocks) {
    if (!blocks) return;
    // Erasing first means an unknown pointer is never read, and a second release finds no entry.
    if (!live().erase(blocks)) {
        std::fprintf(stderr,
                     "cellsim: memory categories: %p is not a live category block (released twice?); not released\n",
                     blocks);
        return;
    }
    Header* h = reinterpret_cast<Header*>(static_cast<char*>(blocks) - sizeof(Header));
    h->category->live -= static_cast<uint64_t>(h->count);
    std::free(h);
}

std::vector<for_tests::CategoryUsage> for_tests::category_usage() {
    std::vector<CategoryUsage> out;
    for (const auto& c : categories()) out.push_back({c.name, c.block_size, c.allocated, c.live});
    return out;
}

}  // namespace cellsim::support

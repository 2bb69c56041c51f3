/*
 * Hands out tagged heap blocks and lists and takes both back through one release call. Allocation
 * goes through alloc_tagged, which puts a Header in front of the caller's bytes and enters the
 * caller's pointer in the set behind live(). On release the set decides whether the pointer may be
 * touched at all, then the tag decides whether a list's destructor must run. Running out of memory
 * gives the caller null, not an exception.
 */
#include "support/prg_memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>

#include "support/memory_counts.h"
#include "support/support.h"

namespace cellsim::support {
namespace {

enum : uint32_t {
    kBlockTag = 0x6b6c4250,  // "PBlk"
    kListTag = 0x74734c50,   // "PLst"
};

struct alignas(alignof(std::max_align_t)) Header {
    uint32_t tag;
};
// Keeps h + 1 as aligned as malloc's own result, so the caller's bytes can hold any fundamental
// type.
static_assert(sizeof(Header) % alignof(std::max_align_t) == 0);

// The live allocations: a pointer is looked up here before its header is
// read, so a second release or a foreign pointer never touches freed or
// unknown memory.
std::unordered_set<const void*>& live() {
    static std::unordered_set<const void*> set;
    return set;
}

Header* header_of(const void* p) {
    return reinterpret_cast<Header*>(static_cast<char*>(const_cast<void*>(p)) - sizeof(Header));
}

void* alloc_tagged(uint32_t tag, size_t bytes) {
    // Without this test the sum could wrap, and malloc would return a block far smaller than the
    // caller asked for.
    if (bytes > SIZE_MAX - sizeof(Header)) return nullptr;
    void* raw = std::malloc(sizeof(Header) + bytes);
    if (!raw) return nullptr;
    auto* h = static_cast<Header*>(raw);
    h->tag = tag;
    try {
        live().insert(h + 1);
    } catch (const std::bad_alloc&) {
        std::free(raw);
        return nullptr;
    }
    return h + 1;
}

}  // namespace

void* alloc_block(size_t bytes) { return alloc_tagged(kBlockTag, bytes); }

char* alloc_text(std::string_view text) {
    auto* p = static_cast<char*>(alloc_block(text.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

KernelList* alloc_list() {
    void* p = alloc_tagged(kListTag, sizeof(KernelList));
    return p ? new (p) KernelList() : nullptr;
}

namespace {
template <class Texts>
KernelList* make_text_list(const Texts& texts) {
    KernelList* list = alloc_list();
    if (!list) return nullptr;
    try {
        // Room for every element is taken first, so push_back cannot throw while a new text block
        // is not yet in the list and would leak.
        list->elements.reserve(texts.size());
        for (const auto& t : texts) {
            char* e = alloc_text(t);
            if (!e) throw std::bad_alloc();
            list->elements.push_back(e);
        }
    } catch (const std::bad_alloc&) {
        // release leaves a list's elements alone, so the texts made so far must go before the
        // list.
        for (void* e : list->elements) release(e);
        list->elements.clear();
        release(list);
        return nullptr;
    }
    return list;
}
}  // namespace

KernelList* text_list(const std::vector<std::string_view>& texts) { return make_text_list(texts); }
KernelList* text_list(const std::vector<std::string>& texts) { return make_text_list(texts); }

void release(void* p) {
    if (!p) return;
    if (!live().erase(p)) {
        std::fprintf(stderr, "cellsim: kernel memory: %p is not a live kernel block (released twice?); not released\n",
                     p);
        return;
    }
    Header* h = header_of(p);
    // alloc_list built the list with placement new, so its vector has to be destroyed by hand;
    // free alone would leak the element array.
    if (h->tag == kListTag) static_cast<KernelList*>(p)->~KernelList();
    std::free(h);
}

// Lists count as well as blocks: a text_list of three strings adds 4.
uint64_t for_tests::live_prg_blocks() { return live().size(); }

}  // namespace cellsim::support

// Allocation counting for tests/cellctl/heap_calls.h.
#include "tests/cellctl/heap_calls.h"

#include <malloc.h>
#include <stddef.h>

#include <atomic>

extern "C" {
// glibc's own entry points. The replacements forward to these, since calling malloc from inside
// malloc would recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
// Constant-initialized, so allocations made before any dynamic initializer runs already see false
// and 0.
std::atomic<bool> counting{false};
std::atomic<long> heap_calls{0};
// Relaxed order is enough: the counter publishes no other data. Allocations from every thread are
// counted while the flag is set.
void count() {
    if (counting.load(std::memory_order_relaxed)) heap_calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void heap_calls_start() {
    heap_calls = 0;
    counting = true;
}

long heap_calls_stop() {
    counting = false;
    return heap_calls.load();
}

// Replacements for the whole program.
extern "C" {
void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    // Counts as one call, whether or not the block moves.
    count();
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t align, size_t n) {
    count();
    return __libc_memalign(align, n);
}
void* memalign(size_t align, size_t n) {
    count();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
    count();
    *out = __libc_memalign(align, n);
    // The error comes back as the return value, not through errno.
    return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) { __libc_free(p); }
}

// The admission test allocates nothing once its working storage has grown
// to the cell sizes in use: the program counts the C heap calls made while
// a window is open (the models allocate with malloc and aligned_alloc).
#include <malloc.h>
#include <stddef.h>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/admission_memo.h"
#include "cellctl/admission_test.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> heap_calls{0};
void count() {
    if (counting.load(std::memory_order_relaxed)) heap_calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Replacements for the whole program, forwarding to the C library's own.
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
    return *out ? 0 : 12;  // ENOMEM
}
void free(void* p) { __libc_free(p); }
}

namespace {

// Heap calls made by `body` alone.
template <class F>
long heap_calls_of(F body) {
    heap_calls = 0;
    counting = true;
    body();
    counting = false;
    return heap_calls.load();
}

std::vector<int> services(int n_other, int n_class0) {
    std::vector<int> s(n_other + n_class0, 0);
    for (int i = 0; i < n_other; i++) s[2 * i % s.size()] = 1;
    return s;
}

TEST(AdmissionStorage, SteadyStateTestsAllocateNothing) {
    const std::vector<int> big = services(44, 31);
    const std::vector<int> small = services(20, 30);
    std::vector<float> p(big.size());

    // The counter sees the storage grow on the first test of a size...
    EXPECT_GT(heap_calls_of([&] { tarq_admit_services(big.data(), (int)big.size(), nullptr, p.data()); }), 0);

    // ...and nothing after, for that size and every smaller one, through
    // every layer and through the memo once it holds the pairs.
    for (int k = 0; k < 2; k++) admission_memo_decide(44, 31 - k);
    const long calls = heap_calls_of([&] {
        for (int round = 0; round < 3; round++) {
            tarq_admit_services(big.data(), (int)big.size(), nullptr, p.data());
            tarq_admit_services(small.data(), (int)small.size(), nullptr, p.data());
            tarq_admit_counts(44, 31, p.data());
            tarq_admit_counts(3, 2, nullptr);
            admission_memo_decide(44, 31);
            admission_memo_decide(44, 30);
        }
    });
    EXPECT_EQ(calls, 0);
}

}  // namespace

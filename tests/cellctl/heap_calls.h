// Counts the C heap calls a piece of code makes (the models allocate with
// malloc and aligned_alloc). Link heap_calls.cc into the test program: it
// replaces the allocation functions of the whole program, forwarding to
// the C library's own.
#ifndef CELLSIM_TESTS_CELLCTL_HEAP_CALLS_H
#define CELLSIM_TESTS_CELLCTL_HEAP_CALLS_H

void heap_calls_start();
long heap_calls_stop();  // allocations since heap_calls_start()

// Heap calls made by `body` alone.
template <class F>
long heap_calls_of(F body) {
    heap_calls_start();
    body();
    return heap_calls_stop();
}

#endif

// The admission test allocates nothing once its working storage has grown
// to the cell sizes in use: the program counts the C heap calls made while
// a window is open (heap_calls.h).
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/tarq/admission_memo.h"
#include "cellctl/tarq/tarq_admission_test.h"
#include "tests/cellctl/heap_calls.h"

namespace {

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
    // (with the powers asked for, and without: the certified decision's own)
    EXPECT_GT(heap_calls_of([&] {
                  tarq_admit_services(big.data(), (int)big.size(), nullptr, p.data());
                  tarq_admit_services(big.data(), (int)big.size(), nullptr, nullptr);
              }),
              0);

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

// The dual-mode admission tests allocate nothing once their working
// storage has grown to the cell sizes in use, past 200 calls too, and the
// kept storage changes no result: the program counts the C heap calls made
// while a window is open (tests/cellctl/heap_calls.h).
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dualmode/dual_admission_test.h"
#include "tests/cellctl/heap_calls.h"

namespace {

using AdmitFn = int (*)(const int*, const float*, int, float, float*);

// n calls, every third of the other class, at distances spread over
// [10, 1000) so that no two rows of the system are alike.
struct Cell {
    std::vector<int> service;
    std::vector<float> distance;
    int n() const { return (int)service.size(); }
};
Cell cell_of(int n) {
    Cell c;
    for (int i = 0; i < n; i++) {
        c.service.push_back(i % 3 == 0 ? 1 : 0);
        c.distance.push_back(10.0f + (float)((i * 37) % 990));
    }
    return c;
}

struct Outcome {
    int decision;
    std::vector<float> powers;
};
Outcome judge(AdmitFn admit, const Cell& c, float alpha) {
    Outcome o{0, std::vector<float>(c.service.size())};
    o.decision = admit(c.service.data(), c.distance.data(), c.n(), alpha, o.powers.data());
    return o;
}

void expect_same(const Outcome& a, const Outcome& b, const char* what) {
    EXPECT_EQ(a.decision, b.decision) << what;
    ASSERT_EQ(a.powers.size(), b.powers.size()) << what;
    for (size_t k = 0; k < a.powers.size(); k++)
        EXPECT_EQ(memcmp(&a.powers[k], &b.powers[k], sizeof(float)), 0) << what << ", call " << k;
}

TEST(DualAdmissionStorage, SteadyStateTestsAllocateNothing) {
    const struct {
        const char* what;
        AdmitFn admit;
        float alpha;
        int big;       // grows the storage; past 200 calls
        int accepted;  // smaller cells, judged on both paths
        int rejected;
    } tests[] = {
        {"TARQ", tarq_admit_calls, 0.7f, 260, 40, 230},
        {"UMTS", umts_admit_calls, 0.5f, 220, 20, 120},
    };
    for (const auto& t : tests) {
        const Cell big = cell_of(t.big), accepted = cell_of(t.accepted), rejected = cell_of(t.rejected);
        // In fresh storage (each test's own buffers start empty or smaller).
        const Outcome fresh_accepted = judge(t.admit, accepted, t.alpha);
        ASSERT_EQ(fresh_accepted.decision, 1) << t.what;

        // The counter sees the storage grow on the first test of a size
        // (with the powers asked for, and without: the certified
        // decision's own)...
        Outcome fresh_big;
        EXPECT_GT(heap_calls_of([&] {
                      fresh_big = judge(t.admit, big, t.alpha);
                      t.admit(big.service.data(), big.distance.data(), big.n(), t.alpha, nullptr);
                  }),
                  0)
            << t.what;

        // ...and nothing after, for that size and every smaller one, with
        // and without the powers asked for, on both paths.
        std::vector<float> p(big.service.size());
        int decisions = 0;
        const long calls = heap_calls_of([&] {
            for (int round = 0; round < 3; round++) {
                decisions += t.admit(big.service.data(), big.distance.data(), big.n(), t.alpha, p.data());
                decisions += t.admit(accepted.service.data(), accepted.distance.data(), accepted.n(), t.alpha, nullptr);
                decisions += t.admit(rejected.service.data(), rejected.distance.data(), rejected.n(), t.alpha,
                                     p.data());
                decisions += t.admit(nullptr, nullptr, 0, t.alpha, nullptr);
            }
        });
        EXPECT_EQ(calls, 0) << t.what;
        EXPECT_EQ(decisions, 3 * (fresh_big.decision + 1 + 0 + 1)) << t.what;

        // Storage left over from larger cells changes no bit of a result.
        expect_same(judge(t.admit, accepted, t.alpha), fresh_accepted, t.what);
        expect_same(judge(t.admit, big, t.alpha), fresh_big, t.what);
    }
}

}  // namespace

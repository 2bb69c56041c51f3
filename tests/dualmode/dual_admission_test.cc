// The dual-mode admission tests on plain arrays of calls: the decisions and
// powers of worked examples, the closed forms of one-class cells, agreement
// with the single-mode test, order independence, no storage kept on either
// path, and cells past 200 calls.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cellctl/tarq/tarq_admission_test.h"
#include "dualmode/dual_admission_test.h"

namespace {

enum Kind { UMTS, TARQ };  // which test

int admit(Kind t, const std::vector<int>& service, const std::vector<float>& distance, float alpha,
          std::vector<float>* powers) {
    if (powers) powers->assign(service.size(), NAN);
    const int n = (int)service.size();
    float* p = powers ? powers->data() : nullptr;
    return t == UMTS ? umts_admit_calls(service.data(), distance.data(), n, alpha, p)
                     : tarq_admit_calls(service.data(), distance.data(), n, alpha, p);
}

// A cell of n_other other-class calls at d_other and n_class0 class-0 calls
// at d_class0, other class first (the call order).
struct Cell {
    std::vector<int> service;
    std::vector<float> distance;
};
Cell cell_of(int n_other, float d_other, int n_class0, float d_class0) {
    Cell c;
    for (int i = 0; i < n_other; i++) c.service.push_back(1), c.distance.push_back(d_other);
    for (int i = 0; i < n_class0; i++) c.service.push_back(0), c.distance.push_back(d_class0);
    return c;
}

const double NEGATIVE = -1.0;  // expected power: every one below 0

struct DesignCase {
    const char* what;
    Kind test;
    float alpha;
    int n_other;
    float d_other;
    int n_class0;
    float d_class0;
    int accept;
    double p_other;    // power of the other-class calls (largest, when they differ); 0: not checked
    double p_class0;   // likewise for the class-0 calls
    double tolerance;  // relative
};

// Powers of worked examples, to their four digits.
const DesignCase design_cases[] = {
    {"UMTS: one class-0 call at 1000", UMTS, 0.5f, 0, 0, 1, 1000, 1, 0, 2.058e-4, 3e-4},
    {"TARQ: one class-0 call at 1000", TARQ, 0.5f, 0, 0, 1, 1000, 1, 0, 2.058e-4, 3e-4},
    {"UMTS: one other-class call at 1000", UMTS, 0.5f, 1, 1000, 0, 0, 1, 7.644e-5, 0, 3e-4},
    {"TARQ: one other-class call at 1000", TARQ, 0.5f, 1, 1000, 0, 0, 1, 7.644e-5, 0, 3e-4},
    {"TARQ: one class-0 call at 100", TARQ, 0.5f, 0, 0, 1, 100, 1, 0, 2.058e-8, 3e-4},
    {"UMTS: one class-0 call at 100", UMTS, 0.5f, 0, 0, 1, 100, 1, 0, 2.058e-8, 3e-4},
    // One call per class: the two systems coincide.
    {"UMTS: other class at 10, class 0 at 1000", UMTS, 0.5f, 1, 10, 1, 1000, 1, 7.855e-13, 2.079e-4, 3e-4},
    {"TARQ: other class at 10, class 0 at 1000", TARQ, 0.5f, 1, 10, 1, 1000, 1, 7.855e-13, 2.079e-4, 3e-4},
    // Alpha 0.7 at distance 1000: the single-mode test's region.
    {"TARQ: 182 class-0 calls", TARQ, 0.7f, 0, 0, 182, 1000, 1, 0, 0.02026, 3e-4},
    {"TARQ: 183 class-0 calls", TARQ, 0.7f, 0, 0, 183, 1000, 0, 0, 0.0439, 3e-3},
    {"TARQ: 20 other-class and 59 class-0 calls", TARQ, 0.7f, 20, 1000, 59, 1000, 1, 0, 0.01809, 3e-4},
    {"TARQ: 20 other-class and 60 class-0 calls", TARQ, 0.7f, 20, 1000, 60, 1000, 0, NEGATIVE, NEGATIVE, 0},
    // UMTS with Alpha 0.5 at distance 1000.
    {"UMTS: 37 class-0 calls", UMTS, 0.5f, 0, 0, 37, 1000, 1, 0, 0.01317, 3e-4},
    {"UMTS: 38 class-0 calls", UMTS, 0.5f, 0, 0, 38, 1000, 0, 0, NEGATIVE, 0},
    {"UMTS: 99 other-class calls", UMTS, 0.5f, 99, 1000, 0, 0, 1, 0.01631, 0, 3e-4},
    {"UMTS: 100 other-class calls", UMTS, 0.5f, 100, 1000, 0, 0, 0, NEGATIVE, 0, 0},
};

void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.what; }

class DesignTest : public ::testing::TestWithParam<DesignCase> {};

TEST_P(DesignTest, DecisionAndPowers) {
    const DesignCase& c = GetParam();
    const Cell cell = cell_of(c.n_other, c.d_other, c.n_class0, c.d_class0);
    std::vector<float> p;
    EXPECT_EQ(admit(c.test, cell.service, cell.distance, c.alpha, &p), c.accept);
    const struct {
        int from, to;
        double want;
    } classes[] = {{0, c.n_other, c.p_other}, {c.n_other, c.n_other + c.n_class0, c.p_class0}};
    for (const auto& k : classes) {
        if (k.from == k.to || k.want == 0) continue;
        if (k.want == NEGATIVE) {
            for (int i = k.from; i < k.to; i++) EXPECT_LT(p[i], 0.0f) << "call " << i;
        } else {
            const float largest = *std::max_element(p.begin() + k.from, p.begin() + k.to);
            EXPECT_NEAR(largest, k.want, k.want * c.tolerance);
        }
    }
    if (c.accept == 0 && c.p_class0 == NEGATIVE && c.n_other > 0) {
        // 20 + 60: about -0.115 to -0.130 for every call.
        for (float x : p) {
            EXPECT_LT(x, -0.115 + 0.0005);
            EXPECT_GT(x, -0.130 - 0.0005);
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<DesignCase>& info) {
    std::string s = info.param.what;
    std::replace_if(
        s.begin(), s.end(), [](char ch) { return !isalnum((unsigned char)ch); }, '_');
    return s;
}

INSTANTIATE_TEST_SUITE_P(Design, DesignTest, ::testing::ValuesIn(design_cases), case_name);

// In a cell of one class, all at one distance, every call needs the same
// power, in closed form:
//   UMTS  P = GAMMA noise / (GAIN (1 - Alpha GAMMA (N - 1)))
//   TARQ  P = noise / (GAIN (1/GAMMA - 0.1 (N - 1)))
// Cells past 200 calls are judged too: nothing limits N but the inversion.
TEST(DualAdmission, OneClassCellsFollowTheClosedForm) {
    const struct {
        Kind test;
        int service;
        int n;
        float distance;
    } cases[] = {
        {UMTS, 0, 2, 1000}, {UMTS, 0, 20, 1000}, {UMTS, 0, 36, 500},   {UMTS, 1, 50, 1000},  {UMTS, 1, 98, 30},
        {TARQ, 0, 2, 1000}, {TARQ, 0, 100, 250}, {TARQ, 1, 250, 1000}, {TARQ, 1, 400, 1000}, {TARQ, 1, 450, 70},
    };
    const float alpha = 0.5f;
    for (const auto& c : cases) {
        const std::vector<int> service(c.n, c.service);
        const std::vector<float> distance(c.n, c.distance);
        std::vector<float> p;
        const double gamma = c.service ? ADMIT_GAMMA_OTHER : ADMIT_GAMMA_CLASS0;
        const double gain = admit_path_gain(c.distance);
        const double want = c.test == UMTS ? gamma * UMTS_NOISE_SCALE / (gain * (1.0 - alpha * gamma * (c.n - 1)))
                                           : ADMIT_NOISE / (gain * (1.0 / gamma - 0.1 * (c.n - 1)));
        const int expect_accept = want >= 0.0 && want <= ADMIT_POWER_MAX;
        EXPECT_EQ(admit(c.test, service, distance, alpha, &p), expect_accept) << c.test << " " << c.n;
        for (int i : {0, c.n / 2, c.n - 1}) EXPECT_NEAR(p[i], want, std::fabs(want) * 2e-3) << c.test << " " << c.n;
    }
}

// With Alpha 0.7 (as a float) and every call at distance 1000, the TARQ
// test decides as the single-mode test does: the same largest number of
// class-0 calls for each number of other-class calls.
TEST(DualAdmission, TarqAtAlpha07DecidesAsTheSingleModeTest) {
    auto largest = [](auto accepts) {
        int lo = 0, hi = 400;  // accepts(lo), !accepts(hi)
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            (accepts(mid) ? lo : hi) = mid;
        }
        return lo;
    };
    for (int n_other : {0, 1, 10, 20, 44, 80}) {
        const int single = largest([&](int n0) { return tarq_admit_counts(n_other, n0, nullptr) == 1; });
        const int dual = largest([&](int n0) {
            const Cell c = cell_of(n_other, 1000, n0, 1000);
            return admit(TARQ, c.service, c.distance, 0.7f, nullptr) == 1;
        });
        EXPECT_EQ(dual, single) << n_other << " other-class calls";
        EXPECT_GT(single, 0) << n_other;
    }
}

// The call order puts the other class first, so the subqueue order of the
// same calls changes no power, bit for bit, in either test.
TEST(DualAdmission, SubqueueOrderDoesNotMatter) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> where(10.0f, 1000.0f);
    Cell sorted = cell_of(0, 0, 0, 0);
    for (int i = 0; i < 30; i++) {
        sorted.service.push_back(i < 12 ? 1 : 0);
        sorted.distance.push_back(where(gen));
    }
    for (Kind t : {UMTS, TARQ}) {
        std::vector<float> want;
        const int decision = admit(t, sorted.service, sorted.distance, 0.5f, &want);
        std::vector<int> order(30);
        for (int i = 0; i < 30; i++) order[i] = i;
        for (int round = 0; round < 4; round++) {
            std::shuffle(order.begin(), order.end(), gen);
            Cell shuffled;
            for (int i : order)
                shuffled.service.push_back(sorted.service[i]), shuffled.distance.push_back(sorted.distance[i]);
            // Within a class the subqueue order is kept: compare with the
            // powers of the same calls sorted stably by class.
            Cell by_class;
            for (int pass : {1, 0})
                for (int i = 0; i < 30; i++)
                    if ((shuffled.service[i] != 0) == (pass == 1))
                        by_class.service.push_back(shuffled.service[i]),
                            by_class.distance.push_back(shuffled.distance[i]);
            std::vector<float> p, q;
            EXPECT_EQ(admit(t, shuffled.service, shuffled.distance, 0.5f, &p), decision);
            admit(t, by_class.service, by_class.distance, 0.5f, &q);
            EXPECT_EQ(p, q) << t << " round " << round;
        }
        // With one call of each class, either order gives the same powers.
        std::vector<float> a, b;
        admit(t, {0, 1}, {1000.0f, 10.0f}, 0.5f, &a);
        admit(t, {1, 0}, {10.0f, 1000.0f}, 0.5f, &b);
        EXPECT_EQ(a, b) << t;
    }
}

TEST(DualAdmission, EmptyCellIsAccepted) {
    EXPECT_EQ(umts_admit_calls(nullptr, nullptr, 0, 0.5f, nullptr), 1);
    EXPECT_EQ(tarq_admit_calls(nullptr, nullptr, 0, 0.5f, nullptr), 1);
}

// A call so far away that its gain is 0 in single precision gives a zero
// pivot: infinite or NaN powers, which reject.
TEST(DualAdmission, ZeroGainRejects) {
    for (Kind t : {UMTS, TARQ}) {
        std::vector<float> p;
        EXPECT_EQ(admit(t, {0}, {1e12f}, 0.5f, &p), 0) << t;
        EXPECT_FALSE(std::isfinite(p[0])) << t;
        EXPECT_EQ(admit(t, {0, 1}, {1e12f, 1e12f}, 0.5f, &p), 0) << t;
    }
}

// Each test keeps nothing beyond its grown working storage, on the accept
// and on the reject path: once that storage has grown, repeated tests
// leave the heap as it was (dual_admission_storage_test counts the calls).
TEST(DualAdmission, StorageReleasedOnBothPaths) {
    const Cell accepted = cell_of(20, 1000, 59, 1000);
    const Cell rejected = cell_of(20, 1000, 60, 1000);
    const Cell umts_rejected = cell_of(0, 0, 38, 1000);
    int decisions[3] = {0, 0, 0};
    auto run_all = [&] {
        decisions[0] += admit(TARQ, accepted.service, accepted.distance, 0.7f, nullptr);
        decisions[1] += admit(TARQ, rejected.service, rejected.distance, 0.7f, nullptr);
        decisions[2] += admit(UMTS, umts_rejected.service, umts_rejected.distance, 0.5f, nullptr);
        decisions[2] += admit(UMTS, accepted.service, accepted.distance, 0.5f, nullptr);
    };
    run_all();  // grows the inversion's storage
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 20; i++) run_all();
    const size_t after = mallinfo2().uordblks;
    EXPECT_EQ(after, before);
    EXPECT_EQ(decisions[0], 21);
    EXPECT_EQ(decisions[1], 0);
    EXPECT_EQ(decisions[2], 0);
}

}  // namespace

#include "theory/admission_region.h"

#include <cmath>
#include <stdexcept>

#include <fmt/core.h>

#include "cellsim/model_library.h"
#include "dualmode/dual_network_types.h"

namespace cellsim::theory {

namespace {

// The libraries' entries:
//   single-mode  int entry(int n_other, int n_class0, float* pmin, float* pmax)
//   dual-mode    int entry(int type_net, float alpha, float distance,
//                          int n_other, int n_class0, float* pmin, float* pmax)
using SingleModeEntry = int (*)(int, int, float*, float*);
using DualModeEntry = int (*)(int, float, float, int, int, float*, float*);

}  // namespace

const std::vector<AdmissionTest>& admission_tests() {
    // A library with another test adds a row; the dual-mode library's come
    // from its table of network types, one per type.
    static const std::vector<AdmissionTest> tests = [] {
        std::vector<AdmissionTest> t = {
            {"tarq", "TARQ_subnet-scenario1", "cellsim_capacity_tarq", -1,
             "single-mode TARQ test: class-0 target 0.0546875, other 0.0203125, coupling 0.1 within and 0.7 across "
             "classes"},
        };
        for (const DualNetworkType& d : dual_network_types)
            t.push_back({d.capacity_test, "UMTSandTARQ_subnet-scenario1", "cellsim_capacity_dual", d.type_net,
                         d.capacity_description});
        return t;
    }();
    return tests;
}

const AdmissionTest* find_admission_test(const std::string& name) {
    for (const AdmissionTest& t : admission_tests())
        if (name == t.name) return &t;
    return nullptr;
}

std::string admission_test_names() {
    std::string known;
    for (const AdmissionTest& t : admission_tests()) known += std::string(known.empty() ? "" : ", ") + t.name;
    return known;
}

AdmitFunction open_admission_test(const AdmissionTest& t, TestSetting setting, const std::string& plugin_dir) {
    // Kept loaded for the life of the process, like the simulation's plug-ins.
    const ModelLibrary& lib = ModelLibrary::open(t.library, {plugin_dir});
    if (!is_dual_mode(t)) return lib.entry<SingleModeEntry>(t.entry);
    const DualModeEntry dual = lib.entry<DualModeEntry>(t.entry);
    const int type_net = t.type_net;
    return [=](int n_other, int n_class0, float* pmin, float* pmax) {
        return dual(type_net, setting.alpha, setting.distance, n_other, n_class0, pmin, pmax);
    };
}

// Gallop away from the guess (up while accepted, down while rejected),
// then bisect between the last accepted and the first rejected count.
// Adding a call never enlarges the region, so the answer is n0 accepted,
// n0 + 1 not. Neighbouring rows differ by a few calls, so a row costs a
// few tests of the largest cells instead of a bisection from zero.
RegionRow largest_class0(const AdmitFunction& admit, int n_other, int guess, bool guess_is_bound) {
    float pmin, pmax;
    auto accepts = [&](int n0) {
        if (n0 > max_cell_calls - n_other)
            throw std::runtime_error(fmt::format(
                "the admission region does not close within {} calls per cell (searching the row of {} other-class "
                "calls)",
                max_cell_calls, n_other));
        const int decision = admit(n_other, n0, &pmin, &pmax);
        if (decision < 0)
            throw std::runtime_error(fmt::format("the admission test refuses the counts {}, {}", n_other, n0));
        return decision == 1;
    };
    int lo, hi;  // lo accepted, hi rejected
    guess = guess > 0 ? guess : 0;
    if (accepts(guess)) {
        if (guess_is_bound) return {n_other, guess, pmax};
        lo = guess;
        int step = 1;
        while (accepts(lo + step)) {
            lo += step;
            step *= 2;
        }
        hi = lo + step;
    } else {
        hi = guess;
        int step = 1;
        for (;;) {
            if (hi == 0) return {n_other, -1, NAN};
            const int below = hi - step > 0 ? hi - step : 0;
            if (accepts(below)) {
                lo = below;
                break;
            }
            hi = below;
            step *= 2;
        }
    }
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (accepts(mid)) lo = mid;
        else hi = mid;
    }
    admit(n_other, lo, &pmin, &pmax);
    return {n_other, lo, pmax};
}

std::vector<RegionRow> admission_region(const AdmitFunction& admit, int max_other) {
    std::vector<RegionRow> rows;
    int guess = 0;
    for (int n_other = 0; n_other <= max_other; n_other++) {
        // The previous row bounds this one: a cell with one more
        // other-class call never admits more class-0 calls.
        rows.push_back(largest_class0(admit, n_other, guess, n_other > 0));
        if (rows.back().class0 < 0) break;  // more other-class calls cannot be accepted either
        guess = rows.back().class0;
    }
    return rows;
}

std::vector<int> region_limits(const AdmitFunction& admit, int max_other) {
    const std::vector<RegionRow> rows = admission_region(admit, max_other);
    if (rows.back().class0 >= 0)
        throw std::runtime_error(fmt::format(
            "the admission region goes beyond {} other-class calls; its loss formula is not computed", max_other));
    std::vector<int> limits;
    for (const RegionRow& r : rows)
        if (r.class0 >= 0) limits.push_back(r.class0);
    return limits;
}

}  // namespace cellsim::theory

// The capacity arguments: the input picks a test, Alpha, a distance and
// two call counts (as `cellsim capacity` takes them), and the harness asks
// the library's own test for that cell and for a few rows of the region.
// A cell is judged or its counts are refused (-1); a region search ends or
// is refused with a message; nothing crashes or runs away.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "cellsim/scenario.h"
#include "theory/admission_region.h"

namespace {

template <class T>
T take(const uint8_t*& data, size_t& size) {
    T v{};
    const size_t n = size < sizeof v ? size : sizeof v;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cellsim::theory;
    const auto& tests = admission_tests();
    const AdmissionTest& t = tests[take<uint8_t>(data, size) % tests.size()];
    TestSetting setting;
    setting.alpha = take<float>(data, size);
    setting.distance = take<float>(data, size);
    const int32_t n_other = take<int32_t>(data, size);
    const int32_t n_class0 = take<int32_t>(data, size);
    // What the command lets through: a finite Alpha of 0 or more, a
    // positive finite distance, at most max_cell_calls calls.
    if (is_dual_mode(t) && (!std::isfinite(setting.alpha) || setting.alpha < 0 || !(setting.distance > 0) ||
                            !std::isfinite(setting.distance)))
        return -1;
    const AdmitFunction admit = open_admission_test(t, setting, CELLSIM_PLUGIN_DIR);
    float pmin = 0, pmax = 0;
    // Cells of up to 200 calls keep each input fast; counts that are
    // negative or add up beyond int are refused at once.
    if (n_other >= 0 && n_class0 >= 0 && n_other <= 200 - n_class0) {
        if (admit(n_other, n_class0, &pmin, &pmax) < 0) __builtin_trap();  // counts within bounds are judged
    } else if (n_other < 0 || n_class0 < 0 || n_other > INT32_MAX - n_class0) {
        if (admit(n_other, n_class0, &pmin, &pmax) != -1) __builtin_trap();
    }
    // The first row of the region, where it closes within a few hundred
    // calls (a dual-mode test, Alpha from 0.05): larger cells take seconds
    // each under the sanitizers, and the bound itself is a case of the
    // fault table.
    if (is_dual_mode(t) && setting.alpha >= 0.05f) {
        try {
            (void)admission_region(admit, 0);
        } catch (const std::runtime_error&) {  // a region that does not close within the bound
        }
    }
    return 0;
}

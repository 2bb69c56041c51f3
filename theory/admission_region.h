// The admission region of a cell's power-control test, computed by the
// model library's own compiled test (an entry point each library exports),
// so the region is exactly the one a simulation decides by. Used by
// `cellsim capacity`, the loss formulas and the report.
#ifndef CELLSIM_THEORY_ADMISSION_REGION_H
#define CELLSIM_THEORY_ADMISSION_REGION_H

#include <functional>
#include <string>
#include <vector>

namespace cellsim::theory {

struct AdmissionTest {
    const char* name;         // "tarq", "umts", "tarq-dual"
    const char* library;      // the model library that carries it
    const char* entry;        // its exported entry point
    int type_net;             // -1: a single-mode entry; else the dual-mode entry's network type
    const char* description;  // one line for people
};

// Every test that can be asked for; nullptr when `name` is none of them.
const std::vector<AdmissionTest>& admission_tests();
const AdmissionTest* find_admission_test(const std::string& name);
std::string admission_test_names();  // "tarq, umts, tarq-dual"

inline bool is_dual_mode(const AdmissionTest& t) { return t.type_net >= 0; }

// Where the dual-mode tests place every call and their Alpha (both stored
// as floats by the tests). The single-mode test ignores them.
struct TestSetting {
    float alpha = 0.5f;
    float distance = 1000.0f;
};

// The most calls a cell is judged with (the test inverts an N x N matrix):
// far beyond any region the shipped tests have at a sensible setting, and
// the bound that ends the search of a region that does not close (Alpha 0,
// say).
constexpr int max_cell_calls = 1000;

// (n_other, n_class0, *pmin, *pmax) -> 1 accept, 0 reject, -1 bad counts;
// the smallest and largest transmit power go to *pmin, *pmax.
using AdmitFunction = std::function<int(int, int, float*, float*)>;

// Opens the test's library from `plugin_dir` (ModelLibrary) and returns its
// test with `setting` bound. Throws ScenarioError when the library or its
// entry cannot be found or used.
AdmitFunction open_admission_test(const AdmissionTest& test, TestSetting setting, const std::string& plugin_dir);

struct RegionRow {
    int n_other;  // calls of the other class
    int class0;   // largest accepted number of class-0 calls; -1: none
    float pmax;   // the largest power at (n_other, class0); NaN for none
};

// The largest class-0 count accepted beside n_other other-class calls,
// searched from `guess` (a neighbouring row's answer); when
// `guess_is_bound`, the answer is known not to exceed it.
RegionRow largest_class0(const AdmitFunction& admit, int n_other, int guess, bool guess_is_bound = false);

// Rows n_other = 0, 1, ... up to max_other, ending early after the first
// row where nothing is accepted (that row included). A test that accepts
// a cell never rejects a cell with a call less, so these rows are the whole
// region: (n_other, n0) is admitted exactly when n0 <= row[n_other].class0.
std::vector<RegionRow> admission_region(const AdmitFunction& admit, int max_other);

// The region as loss formulas want it: limit[n1] = largest class-0 count
// with n1 other-class calls, for n1 = 0 .. the last n1 with any state (the
// rows with none dropped). Throws std::runtime_error when max_other rows
// do not reach the region's end (the region would be cut off).
std::vector<int> region_limits(const AdmitFunction& admit, int max_other = 100000);

}  // namespace cellsim::theory

#endif

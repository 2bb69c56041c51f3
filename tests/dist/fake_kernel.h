// A small stand-in for the kernel's distribution, list, data-file and
// message calls, so the loading tests can see every message line, every
// kernel load and every probe of the distribution name list.
//
// Kernel distributions it serves: "constant" draws its first argument;
// every other name draws first, first + 1, first + 2, ... so a shared
// handle shows one sequence advancing.
#ifndef CELLSIM_TESTS_DIST_FAKE_KERNEL_H
#define CELLSIM_TESTS_DIST_FAKE_KERNEL_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake_kernel {

struct KernelLoad {
    std::string name;
    double first, second;
};

struct Report {
    std::vector<std::string> lines;  // as given; "(null)" for a null line
};

struct State {
    // Set by the test
    std::vector<std::string> names;                         // prg_tfile_name_list_get(15)
    std::set<std::string> refused;                          // listed names prim_dist_load still refuses
    std::map<std::string, std::vector<std::string>> files;  // prim_prg_gdf_read
    uint64_t run_id = 1;                                    // prim_sim_run_id

    // Seen by the test
    std::vector<KernelLoad> loads;       // prim_dist_load calls
    std::vector<Report> messages;        // prim_sim_message
    std::vector<Report> ends;            // prim_sim_end
    std::vector<Report> minor_warnings;  // prim_prg_odb_print_minor
    std::vector<int> name_list_kinds;    // prg_tfile_name_list_get calls
    int name_list_probes = 0;            // prg_list_access on the name list
    int live_lists = 0;                  // lists handed out and not yet freed
};

State& state();

// Forgets everything seen and set, and starts a new run so the library
// under test starts a fresh cache.
void reset(std::vector<std::string> names);

}  // namespace fake_kernel

#endif

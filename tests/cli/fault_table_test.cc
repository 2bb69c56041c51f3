// Faults found by probing cellsim with bad input, each as one case: a
// command line (usually the one-cell TARQ fixture with an override) and the
// exit status and message it must give. None may end in a signal, a hang
// (each case has a time limit) or a silent status 0 with nonsense results.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_cellsim.h"

using namespace cellsim_test;

namespace {

const std::string fixtures = CELLSIM_TEST_FIXTURES;
const std::string tiny = fixtures + "/tarq_tiny.toml";

struct FaultCase {
    const char* name;
    // "{db}" and "{console}" become files of the case's own directory, "{dir}" the directory; programs in its
    // bin/ (made by `prepare`: stand-ins for sbatch and squeue) come first on PATH
    std::vector<std::string> args;
    int status;
    std::string message;  // a fragment of standard error (or of standard output when status is 0)
    void (*prepare)(const std::string& db) = nullptr;  // makes "{db}" before the command runs
};

void empty_file(const std::string& path) { std::ofstream{path}; }

// Another program's SQLite file: one table of its own.
void foreign_database(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE readings (t REAL, v REAL)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

int table_count(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Stand-ins for Slurm's commands in bin/ beside the case's database.
void write_program(const std::string& db, const std::string& name, const std::string& body) {
    const std::string bin = db.substr(0, db.rfind('/')) + "/bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/" + name) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(bin + "/" + name, std::filesystem::perms::owner_all);
}

// sbatch refuses, showing the output path it was given.
void sbatch_shows_its_output_path(const std::string& db) {
    write_program(db, "sbatch", "for a; do case $a in --output=*) echo \"$a\" >&2;; esac; done; exit 1\n");
}

// A campaign of two runs submitted with --no-wait, its job still queued.
void campaign_queued_in_slurm(const std::string& db) {
    write_program(db, "sbatch", "echo 4242\n");
    write_program(db, "squeue", "echo 4242\n");
    const std::string bin = db.substr(0, db.rfind('/')) + "/bin";
    const std::string path = bin + ":" + std::getenv("PATH");
    const Outcome o = run_program(
        "/usr/bin/env", {"PATH=" + path, CELLSIM_EXE, "sweep", tiny, "--vary", "net.queue.Network Grid Size=1,2",
                         "--out", db, "--executor", "slurm", "--no-wait", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
}

// A run of the tiny fixture with these overrides and a long enough duration
// for every fault to show.
std::vector<std::string> tiny_run(std::initializer_list<std::string> sets) {
    std::vector<std::string> a{"run",       tiny,        "--out", "{db}",
                               "--console", "{console}", "--set", "simulation.duration=100000"};
    for (const std::string& s : sets) {
        a.push_back("--set");
        a.push_back(s);
    }
    return a;
}

const std::vector<FaultCase>& cases() {
    static const std::vector<FaultCase> c = {
        // Whole-second draws saturate: a huge handover time switches handovers off.
        {"handover_time_1e10", tiny_run({"net.queue.Handover Time=constant (1e10)"}), 0, "completed:"},
        {"handover_time_1e300", tiny_run({"net.queue.Handover Time=constant (1e300)"}), 0, "completed:"},
        {"duration_1e10", tiny_run({"net.source.Call Duration=constant (1e10)"}), 0, "completed:"},
        {"negative_durations", tiny_run({"net.source.Call Duration=normal (5, 100)"}), 0, "completed:"},
        {"heavy_tailed_handover", tiny_run({"net.queue.Handover Time=oms_pareto (100, 0.5)"}), 0, "completed:"},
        // Standing still at one instant ends the run, naming the module and the draw.
        {"zero_handover_time", tiny_run({"net.queue.Handover Time=constant (0)"}), 1,
         "procedure interrupt scheduled by net.queue at the current time 10 more than 100000 times: time does not "
         "advance; its last delay that does not move time on was drawn from \"constant (0, 0)\""},
        {"bare_number_handover_time", tiny_run({"net.queue.Handover Time=300"}), 1,
         "procedure interrupt scheduled by net.queue at the current time 10 more than 100000 times"},
        {"unbalanced_parenthesis", tiny_run({"net.source.Call Interarrival Time=exponential ("}), 1,
         "self interrupt scheduled by net.source at the current time 0 more than 100000 times: time does not "
         "advance; its last delay that does not move time on was drawn from \"exponential (0, 0)\""},
        {"zero_mean_interarrival", tiny_run({"net.source.Call Interarrival Time=exponential (0)"}), 1,
         "self interrupt scheduled by net.source at the current time 0 more than 100000 times"},
        // Distribution arguments outside their range, when loaded.
        {"negative_mean", tiny_run({"net.source.Call Interarrival Time=exponential (-1000)"}), 1,
         "net.source:\n  distribution \"exponential (-1000, 0)\": arguments outside the range of exponential, which "
         "needs a mean of 0 or more"},
        {"uniform_reversed", tiny_run({"net.source.Call Duration=uniform (5, 1)"}), 1,
         "distribution \"uniform (5, 1)\": arguments outside the range of uniform, which needs finite bounds, the "
         "first at most the second"},
        // Link stages resolve only among the delay stages, each called with its own signature.
        {"stage_xdsl_link_delay",
         {"run", fixtures + "/faults/stage_xdsl_link_delay.toml", "--out", "{db}", "--console", "{console}"},
         0,
         "completed:"},
        {"stage_process_model",
         {"run", fixtures + "/faults/stage_TARQ_source.toml", "--out", "{db}"},
         2,
         "link delay stage \"TARQ_source\" is not a delay stage (the stages are link_delay and xdsl_link_delay)"},
        {"stage_exit",
         {"run", fixtures + "/faults/stage_exit.toml", "--out", "{db}"},
         2,
         "link delay stage \"exit\" is not a delay stage"},
        // Library names are names; directories come in through model_dirs.
        {"library_absolute_path", tiny_run({"simulation.libraries=" CELLSIM_PLUGIN_DIR "/TARQ_subnet-scenario1"}), 2,
         "is not a library name: libraries are named without a directory, and other directories are searched "
         "through [simulation] model_dirs"},
        {"library_climbing_out", tiny_run({"simulation.libraries=../plugins/TARQ_subnet-scenario1"}), 2,
         "model library \"../plugins/TARQ_subnet-scenario1\" is not a library name"},
        {"dist_library_path",
         {"dist", "exponential (3)", "--library", "../plugins/TARQ_subnet-scenario1"},
         2,
         "--library: model library \"../plugins/TARQ_subnet-scenario1\" is not a library name"},
        {"dist_library_missing",
         {"dist", "exponential (3)", "--library", "NoSuchLibrary"},
         2,
         "--library: model library \"NoSuchLibrary\" not found; looked for:"},
        // Capacity arguments: bounded cells, no overflow, no endless search.
        {"capacity_calls_beyond_int",
         {"capacity", "--calls", "2147483647,1"},
         2,
         "--calls: 2147483647,1 is more than the 1000 calls a cell is judged with"},
        {"capacity_umts_calls_huge",
         {"capacity", "--test", "umts", "--calls", "2147483647,0"},
         2,
         "is more than the 1000 calls a cell is judged with"},
        {"capacity_alpha_zero",
         {"capacity", "--test", "umts", "--alpha", "0"},
         1,
         "the admission region does not close within 1000 calls per cell"},
        {"capacity_alpha_negative",
         {"capacity", "--test", "umts", "--alpha", "-0.5"},
         2,
         "--alpha: -0.5 is not an interference factor (a finite number, 0 or more)"},
        {"capacity_alpha_empty",
         {"capacity", "--test", "umts", "--alpha", ""},
         2,
         "--alpha: a number is needed, not an empty text"},
        // Flags that did nothing or changed their value silently.
        {"seed_beyond_64_bits",
         {"run", tiny, "--out", "{db}", "--seed", "18446744073709551616"},
         2,
         "--seed must be a whole number from 0 to 18446744073709551615, got 18446744073709551616"},
        {"seed_largest",
         {"run", tiny, "--out", "{db}", "--console", "none", "--seed", "18446744073709551615"},
         0,
         "completed:"},
        {"ltrace_without_trace",
         {"run", tiny, "--out", "{db}", "--console", "-", "--ltrace", "inva"},
         0,
         "the adress of a="},
        {"break_without_trace",
         {"run", tiny, "--out", "{db}", "--console", "none", "--break", "start_program"},
         0,
         "breakpoint \"start_program\""},
        {"attribute_text_too_long", tiny_run({"net.source.Call Duration=" + std::string(300, 'x')}), 1,
         "attribute \"Call Duration\" of net.source: its text of 300 characters is longer than the 255 the model "
         "reads"},
        // Readers open read-only and refuse what is not a cellsim database.
        {"results_of_empty_file",
         {"results", "{db}"},
         2,
         "the file is empty (0 bytes), not a cellsim results database",
         empty_file},
        {"export_of_empty_file", {"export", "{db}"}, 2, "the file is empty (0 bytes)", empty_file},
        {"results_of_foreign_database",
         {"results", "{db}"},
         2,
         "not a cellsim results database (it has no run and scalar tables)",
         foreign_database},
        {"export_of_foreign_database", {"export", "{db}"}, 2, "not a cellsim results database", foreign_database},
        // Relative file names with a directory are found from the scenario's directory.
        {"scripted_file_in_a_subdirectory",
         {"run", fixtures + "/faults/scripted_subdir.toml", "--out", "{db}", "--console", "none"},
         0,
         "completed:"},
        // Scenario values the models cannot use are scenario errors naming them and where they are written.
        {"no_cells", tiny_run({"net.source.number of cells=0"}), 2,
         "tarq_tiny.toml:21:163: module 'net.source': \"number of cells\" is 0: the load per cell needs 1 or more "
         "cells"},
        {"negative_cells", tiny_run({"net.source.number of cells=-1"}), 2, "\"number of cells\" is -1"},
        {"alpha_nan",
         {"run", fixtures + "/dual_tiny.toml", "--out", "{db}", "--console", "none", "--set",
          "net.queue.Alpha_OV_factor=nan"},
         2,
         "module 'net.queue': \"Alpha_OV_factor\" is nan: the interference factor must be a finite number"},
        {"alpha_beyond_single_precision",
         {"run", fixtures + "/dual_tiny.toml", "--out", "{db}", "--set", "net.queue.Alpha_OV_factor=1e39"},
         2,
         "\"Alpha_OV_factor\" is 1e+39: the interference factor must be a finite number (the model reads it in "
         "single precision)"},
        // A grid with more cells than the queue module has subqueues (one per cell).
        {"grid_beyond_subqueues",
         {"run", fixtures + "/faults/four_subqueues.toml", "--out", "{db}", "--set", "net.queue.Network Grid Size=4"},
         2,
         "four_subqueues.toml:24:16: module 'net.queue': \"Network Grid Size\" is 4: its 4 x 4 cells need 16 "
         "subqueues, one per cell, and the module has 4"},
        {"grid_outside_1_to_16_beyond_subqueues",
         {"run", fixtures + "/faults/four_subqueues.toml", "--out", "{db}", "--set", "net.queue.Network Grid Size=17"},
         2,
         "\"Network Grid Size\" is 17: its 3 x 3 cells need 9 subqueues"},
        {"grid_within_subqueues",
         {"run", fixtures + "/faults/four_subqueues.toml", "--out", "{db}", "--console", "none"},
         0,
         "completed:"},
        {"sweep_grid_beyond_subqueues",
         {"sweep", fixtures + "/faults/four_subqueues.toml", "--out", "{db}", "--reps", "1", "--vary",
          "net.queue.Network Grid Size=1,2,4"},
         2,
         "campaign parameter " + fixtures +
             "/faults/four_subqueues.toml:24:16: module 'net.queue': \"Network Grid "
             "Size\" is 4: its 4 x 4 cells need 16 subqueues"},
        {"dist_negative_mean",
         {"dist", "exponential (-1000)"},
         1,
         "distribution \"exponential (-1000, 0)\": arguments outside the range of exponential"},
        // Slurm: a % in the campaign path reaches sbatch as %%; a sweep run again while its runs are still queued
        // does not start them again and says the campaign is incomplete.
        {"slurm_percent_in_campaign_path",
         {"sweep", tiny, "--out", "{dir}/100% %j/r.db", "--executor", "slurm"},
         1,
         "/100%% %%j/r.runs/slurm/1/task-%a.out",
         sbatch_shows_its_output_path},
        {"sweep_again_with_runs_queued_in_slurm",
         {"sweep", tiny, "--vary", "net.queue.Network Grid Size=1,2", "--out", "{db}", "--executor", "slurm",
          "--no-wait"},
         0,
         "the campaign is incomplete: 2 runs are still queued or running in Slurm job 4242; `cellsim collect",
         campaign_queued_in_slurm},
    };
    return c;
}

std::string replaced(std::string arg, const std::string& dir) {
    for (const auto& [key, file] :
         {std::pair<std::string, std::string>{"{db}", "/r.db"}, {"{console}", "/console.txt"}, {"{dir}", ""}})
        if (auto at = arg.find(key); at != std::string::npos) arg.replace(at, key.size(), dir + file);
    return arg;
}

class Fault : public testing::TestWithParam<FaultCase> {};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

TEST_P(Fault, GivesItsStatusAndMessage) {
    const FaultCase& c = GetParam();
    const std::string dir = fresh_dir(std::string("fault_") + c.name);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(replaced(a, dir));
    if (c.prepare) c.prepare(dir + "/r.db");
    RunSpec spec = in_dir(dir);
    spec.timeout_s = 60;
    const std::string path = std::getenv("PATH");
    if (std::filesystem::exists(dir + "/bin")) setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
    const Outcome o = run_cellsim(args, spec);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(o.status, c.status) << o.err;
    const std::string& shown = c.status == 0 && o.err.find(c.message) == std::string::npos ? o.out : o.err;
    EXPECT_NE(shown.find(c.message), std::string::npos) << "stderr:\n" << o.err << "\nstdout:\n" << o.out;
}

INSTANTIATE_TEST_SUITE_P(Table, Fault, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// A reader leaves another program's file as it was: no cellsim tables.
TEST(FaultReaders, LeaveAForeignDatabaseUnchanged) {
    const std::string db = fresh_dir("fault_foreign_unchanged") + "/other.db";
    foreign_database(db);
    EXPECT_EQ(run_cellsim({"results", db}).status, 2);
    EXPECT_EQ(run_cellsim({"export", db}).status, 2);
    EXPECT_EQ(table_count(db), 1);
}

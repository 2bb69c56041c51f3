// Faults found by probing cellsim with bad input, each as one case: a
// command line (usually the one-cell TARQ fixture with an override) and the
// exit status and message it must give. None may end in a signal, a hang
// (each case has a time limit) or a silent status 0 with nonsense results.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "copy_runs.h"
#include "killed_writer.h"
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
    bool bin_alone = false;  // PATH is the case's bin/ alone: the programs not there are missing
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

// The default scenario for 50 s, alone in "{db}".
const std::vector<std::string> short_default_run{"run", "--duration", "50",        "--warmup",
                                                 "0",   "--quiet",    "--console", "none"};
const std::vector<std::string> eight_by_eight{"--set", "net.queue.Network Grid Size=8", "--set",
                                              "net.source.number of cells=64"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void default_run(const std::string& db) {
    const Outcome o = run_cellsim(joined(short_default_run, {"--out", db}));
    ASSERT_EQ(o.status, 0) << o.err;
}

// The README's first steps before `run` refused a file of another scenario:
// the default run and an 8 x 8 run in one file.
void default_and_eight_by_eight_in_one_file(const std::string& db) {
    default_run(db);
    const std::string other = db.substr(0, db.rfind('/')) + "/other.db";
    const Outcome o = run_cellsim(joined(joined(short_default_run, eight_by_eight), {"--out", other}));
    ASSERT_EQ(o.status, 0) << o.err;
    copy_runs(other, db);
}

// Two runs of the tiny fixture that drew a constant for a misspelt
// distribution, swept without --strict into "{db}".
const std::vector<std::string> misspelt_sweep{
    "sweep", tiny, "--reps", "2", "--set", "net.queue.Handover Time=exponental (300)", "--quiet", "--out", "{db}"};

void misspelt_campaign(const std::string& db) {
    std::vector<std::string> args = misspelt_sweep;
    args.back() = db;
    const Outcome o = run_cellsim(args);
    ASSERT_EQ(o.status, 0) << o.err;
}

// A single run of a probability that counts more events than trials.
void run_of_probability_beyond_one(const std::string& db) {
    const Outcome o = run_cellsim(
        {"run", fixtures + "/faults/probability_beyond_one.toml", "--out", db, "--console", "none", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
}

// A campaign of two grid sizes.
void campaign_of_two_grids(const std::string& db) {
    const Outcome o = run_cellsim({"sweep", tiny, "--vary", "net.queue.Network Grid Size=1,2", "--out", db, "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
}

// A campaign whose scenario file was edited since into one that does not load.
void campaign_whose_scenario_no_longer_loads(const std::string& db) {
    const std::string dir = db.substr(0, db.rfind('/'));
    std::filesystem::copy_file(tiny, dir + "/s.toml");
    const Outcome o = run_cellsim({"sweep", dir + "/s.toml", "--out", db, "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::ofstream(dir + "/s.toml", std::ios::app) << "\n[simulation\n";
}

// A --no-wait campaign whose Slurm job then left the queue without running
// its tasks (scancel): squeue no longer lists it.
void campaign_cancelled_in_slurm(const std::string& db) {
    campaign_queued_in_slurm(db);
    write_program(db, "squeue", "exit 0\n");
}

// "1,2,...,n"
std::string numbers_to(int n) {
    std::string v;
    for (int i = 1; i <= n; ++i) v += (i > 1 ? "," : "") + std::to_string(i);
    return v;
}

std::string dir_of(const std::string& db) { return db.substr(0, db.rfind('/')); }

// A single run's results at "{db}".
void run_file(const std::string& db) {
    const Outcome o = run_cellsim({"run", tiny, "--out", db, "--console", "none", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
}

// A results file, and "page.html" beside it: a FIFO, a link to a file, a directory.
void results_and_fifo_page(const std::string& db) {
    run_file(db);
    ASSERT_EQ(mkfifo((dir_of(db) + "/page.html").c_str(), 0644), 0);
}
void results_and_linked_page(const std::string& db) {
    run_file(db);
    std::ofstream(dir_of(db) + "/target.html") << "keep\n";
    std::filesystem::create_symlink("target.html", dir_of(db) + "/page.html");
}
void results_and_directory_page(const std::string& db) {
    run_file(db);
    std::filesystem::create_directory(dir_of(db) + "/page.html");
}
// report --figures: what is at {dir}/figs, and stand-ins for the programs it runs.
void results_and_fifo_figures(const std::string& db) {
    run_file(db);
    ASSERT_EQ(mkfifo((dir_of(db) + "/figs").c_str(), 0644), 0);
}
void results_and_linked_figures(const std::string& db) {
    run_file(db);
    std::filesystem::create_directory(dir_of(db) + "/elsewhere");
    std::filesystem::create_directory_symlink("elsewhere", dir_of(db) + "/figs");
}
void results_and_file_figures(const std::string& db) {
    run_file(db);
    std::ofstream(dir_of(db) + "/figs") << "keep\n";
}
void results_and_link_among_figures(const std::string& db) {
    run_file(db);
    std::filesystem::create_directory(dir_of(db) + "/figs");
    std::ofstream(dir_of(db) + "/target.svg") << "keep\n";
    std::filesystem::create_symlink("../target.svg", dir_of(db) + "/figs/Mean-occupancy-per-cell.svg");
}
void results_and_no_programs(const std::string& db) {
    run_file(db);
    std::filesystem::create_directory(dir_of(db) + "/bin");
}
void results_and_node_alone(const std::string& db) {
    run_file(db);
    write_program(db, "node", "echo 'not drawn'\n");
}
void results_and_failing_node(const std::string& db) {
    run_file(db);
    write_program(db, "node", "echo 'chart 3: cannot parse the chart description' >&2; exit 3\n");
    write_program(db, "rsvg-convert", "exit 1\n");
}
void results_and_silent_node(const std::string& db) {
    run_file(db);
    write_program(db, "node", "printf '6\\n<svg/>'\n");
    write_program(db, "rsvg-convert", "exit 1\n");
}

void fifo_page(const std::string& db) { ASSERT_EQ(mkfifo((dir_of(db) + "/page.html").c_str(), 0644), 0); }

// "{db}.console", the default console of a run into "{db}", planted as a
// link to another file.
void console_linked_elsewhere(const std::string& db) {
    std::ofstream(dir_of(db) + "/target.txt") << "keep\n";
    std::filesystem::create_symlink("target.txt", db + ".console");
}
void fifo_console(const std::string& db) { ASSERT_EQ(mkfifo((dir_of(db) + "/console.txt").c_str(), 0644), 0); }

void fifo_database(const std::string& db) { ASSERT_EQ(mkfifo(db.c_str(), 0644), 0); }

void text_file(const std::string& path) { std::ofstream(path) << "load,drops\n0.5,3\n"; }

// What a run killed during its first write leaves.
void killed_during_first_write(const std::string& db) {
    cellsim_test::killed_during_first_write(db, dir_of(db) + "/live.db");
}

// A file named as a plug-in would be, in the directory cellsim starts in.
void library_in_current_directory(const std::string& db) { std::ofstream(dir_of(db) + "/Stray.so") << "x"; }

// A campaign of a scenario that reads "gaps.txt", whose content then changes.
void campaign_then_data_file_edited(const std::string& db) {
    std::string text = read_file(tiny);
    const std::string from = "\"Call Interarrival Time\" = \"constant (10)\"";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "\"Call Interarrival Time\" = \"scripted gaps.txt\"");
    std::ofstream(dir_of(db) + "/s.toml") << text;
    std::ofstream(dir_of(db) + "/gaps.txt") << "10\n12\n";
    const Outcome o = run_cellsim({"sweep", dir_of(db) + "/s.toml", "--reps", "2", "--out", db, "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::ofstream(dir_of(db) + "/gaps.txt") << "1\n2\n";
}

// "{dir}/s.toml": the tiny fixture reading its call gaps from "gaps.txt",
// which holds `gaps`.
void scripted_scenario(const std::string& db, const std::string& gaps) {
    std::string text = read_file(tiny);
    const std::string from = "\"Call Interarrival Time\" = \"constant (10)\"";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "\"Call Interarrival Time\" = \"scripted gaps.txt\"");
    std::ofstream(dir_of(db) + "/s.toml") << text;
    std::ofstream(dir_of(db) + "/gaps.txt") << gaps;
}

void run_scripted(const std::string& scenario, const std::string& seed, const std::string& db) {
    const Outcome o = run_cellsim({"run", scenario, "--seed", seed, "--out", db, "--console", "none", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
}

// A run of that scenario in "{db}", then "gaps.txt" edited.
void run_then_data_file_edited(const std::string& db) {
    scripted_scenario(db, "10\n12\n");
    run_scripted(dir_of(db) + "/s.toml", "1", db);
    std::ofstream(dir_of(db) + "/gaps.txt") << "1\n2\n";
}

// Two runs of that scenario in "{db}" that read different "gaps.txt" (as a
// cellsim that left data files out of a run's identity put them together).
void runs_of_two_data_files_in_one_file(const std::string& db) {
    run_then_data_file_edited(db);
    const std::string other = dir_of(db) + "/other.db";
    run_scripted(dir_of(db) + "/s.toml", "2", other);
    copy_runs(other, db);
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
         "t=0.000000 net.source: distribution \"exponential (-1000, 0)\": arguments outside the range of exponential, "
         "which needs a mean of 0 or more"},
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
         "--seed: 'seed' must be a whole number from 0 to 18446744073709551615, got 18446744073709551616"},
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
        // A grid side outside 1 to 16 would run a 3 x 3 grid without a word: refused where it is written.
        {"grid_beyond_16", tiny_run({"net.queue.Network Grid Size=32"}), 2,
         "tarq_tiny.toml:27:16: module 'net.queue': \"Network Grid Size\" is 32: TARQ_queue takes a grid side of 1 to "
         "16 (another value would run a 3 x 3 grid)"},
        {"grid_zero", tiny_run({"net.queue.Network Grid Size=0"}), 2,
         "module 'net.queue': \"Network Grid Size\" is 0: TARQ_queue takes a grid side of 1 to 16"},
        {"grid_beyond_16_before_subqueues",
         {"run", fixtures + "/faults/four_subqueues.toml", "--out", "{db}", "--set", "net.queue.Network Grid Size=17"},
         2,
         "\"Network Grid Size\" is 17: TARQ_queue takes a grid side of 1 to 16"},
        {"dual_grid_beyond_16",
         {"run", fixtures + "/dual_tiny.toml", "--out", "{db}", "--set", "net.queue.Network Grid Size=17"},
         2,
         "module 'net.queue': \"Network Grid Size\" is 17: UMTSandTARQ_queue takes a grid side of 1 to 16"},
        {"sweep_grid_beyond_16",
         {"sweep", tiny, "--out", "{db}", "--vary", "net.queue.Network Grid Size=2,32"},
         2,
         "campaign parameter " + tiny + ":27:16: module 'net.queue': \"Network Grid Size\" is 32: TARQ_queue takes"},
        {"campaign_file_grid_beyond_16",
         {"sweep", fixtures + "/faults/grid_campaign_beyond_16.toml", "--out", "{db}"},
         2,
         "grid_campaign_beyond_16.toml:30:1: campaign parameter " + fixtures +
             "/faults/grid_campaign_beyond_16.toml:23:16: module 'net.queue': \"Network Grid Size\" is 32"},
        // A grid whose cells differ from the source's "number of cells": its "Erlangs" is no cell's load. A
        // warning; --strict refuses it before any run.
        {"grid_cells_differ", tiny_run({"net.queue.Network Grid Size=2"}), 0,
         "run: warning: " + tiny +
             ":21:163: module 'net.source': \"number of cells\" is 1, and the grid its calls go to (module "
             "'net.queue', \"Network Grid Size\" 2 at " +
             tiny + ":27:16) has 4 cells: its \"Erlangs\" is the load per 1 cells"},
        {"grid_cells_differ_strict",
         {"run", tiny, "--out", "{db}", "--strict", "--set", "net.queue.Network Grid Size=2"},
         2,
         "\"number of cells\" is 1, and the grid its calls go to (module 'net.queue', \"Network Grid Size\" 2 at " +
             tiny + ":27:16) has 4 cells"},
        {"sweep_grid_cells_differ",
         {"sweep", tiny, "--out", "{db}", "--vary", "net.queue.Network Grid Size=1,2,4"},
         0,
         "sweep: warning: " + tiny + ":21:163: module 'net.source': \"number of cells\" is 1, and the grid"},
        {"sweep_grid_cells_differ_strict",
         {"sweep", tiny, "--out", "{db}", "--strict", "--vary", "net.queue.Network Grid Size=1,2"},
         2,
         "campaign point net.queue.Network Grid Size=2: " + tiny +
             ":21:163: module 'net.source': \"number of cells\" is 1, and the grid its calls go to"},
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
        // Outputs go to regular files or new paths only: nothing is written over or through what is there.
        {"report_over_a_fifo",
         {"report", "{db}", "--no-theory", "--out", "{dir}/page.html"},
         2,
         "--out " + std::string("{dir}") +
             "/page.html: is a FIFO (named pipe); outputs are written only to regular "
             "files or new paths",
         results_and_fifo_page},
        {"report_through_a_symlink",
         {"report", "{db}", "--no-theory", "--out", "{dir}/page.html"},
         2,
         "page.html: is a symbolic link; outputs are written only to regular files or new paths",
         results_and_linked_page},
        {"report_over_a_directory",
         {"report", "{db}", "--no-theory", "--out", "{dir}/page.html"},
         2,
         "page.html: is a directory; outputs are written only to regular files or new paths",
         results_and_directory_page},
        {"report_over_its_own_database_by_another_name",
         {"report", "{db}", "--no-theory", "--out", "{dir}/./r.db"},
         2,
         "/./r.db is the results database itself",
         run_file},
        // report --figures DIR: a directory or a new path; the tools it needs named with their Debian packages,
        // after the page is written; what they answer checked.
        {"report_figures_into_a_fifo",
         {"report", "{db}", "--no-theory", "--figures", "{dir}/figs"},
         2,
         "--figures {dir}/figs: is a FIFO (named pipe); its files go into a directory or a new path",
         results_and_fifo_figures},
        {"report_figures_through_a_symlink",
         {"report", "{db}", "--no-theory", "--figures", "{dir}/figs"},
         2,
         "--figures {dir}/figs: is a symbolic link; its files go into a directory or a new path, never over or "
         "through what is there: give another path (the directory itself, not a link to it)",
         results_and_linked_figures},
        {"report_figures_into_a_file",
         {"report", "{db}", "--no-theory", "--figures", "{dir}/figs"},
         2,
         "--figures {dir}/figs: is a regular file; its files go into a directory",
         results_and_file_figures},
        {"report_figures_through_a_link_in_the_directory",
         {"report", "{db}", "--no-theory", "--figures", "{dir}/figs"},
         2,
         "--figures {dir}/figs/Mean-occupancy-per-cell.svg: is a symbolic link",
         results_and_link_among_figures},
        {"report_figures_without_node",
         {"report", "{db}", "--no-theory", "--out", "{dir}/page.html", "--figures", "{dir}/figs"},
         1,
         "report: wrote {dir}/page.html\ncellsim report: --figures: Node.js is not installed (no node or nodejs on "
         "PATH); it draws the charts: apt-get install nodejs",
         results_and_no_programs,
         true},
        {"report_figures_without_rsvg_convert",
         {"report", "{db}", "--no-theory", "--out", "{dir}/page.html", "--figures", "{dir}/figs"},
         1,
         "report: wrote {dir}/page.html\ncellsim report: --figures: rsvg-convert is not installed; it makes the "
         "PDF and PNG files: apt-get install librsvg2-bin",
         results_and_node_alone,
         true},
        {"report_figures_when_node_fails",
         {"report", "{db}", "--no-theory", "--figures", "{dir}/figs"},
         1,
         "--figures: {dir}/bin/node could not draw the charts (exit status 3): chart Refused-calls-per-cell: "
         "cannot parse the chart description",
         results_and_failing_node,
         true},
        {"report_figures_when_node_gives_too_few",
         {"report", "{db}", "--no-theory", "--figures", "{dir}/figs"},
         1,
         "--figures: {dir}/bin/node gave 1 of the 3 charts, cut short",
         results_and_silent_node,
         true},
        {"capacity_report_over_a_fifo",
         {"capacity", "--report", "{dir}/page.html"},
         2,
         "--report " + std::string("{dir}") + "/page.html: is a FIFO (named pipe)",
         fifo_page},
        {"export_through_a_symlink",
         {"export", "{db}", "-o", "{dir}/page.html"},
         2,
         "-o " + std::string("{dir}") + "/page.html: is a symbolic link",
         results_and_linked_page},
        {"default_console_through_a_planted_symlink",
         {"run", tiny, "--out", "{db}"},
         2,
         "the console file " + std::string("{db}") + ".console: is a symbolic link",
         console_linked_elsewhere},
        {"console_on_a_fifo",
         {"run", tiny, "--out", "{db}", "--console", "{console}"},
         2,
         "--console " + std::string("{console}") + ": is a FIFO (named pipe)",
         fifo_console},
        {"run_into_a_fifo",
         {"run", tiny, "--out", "{db}", "--console", "none"},
         2,
         "--out " + std::string("{db}") + ": is a FIFO (named pipe)",
         fifo_database},
        {"sweep_into_a_fifo", {"sweep", tiny, "--out", "{db}"}, 2, "r.db: is a FIFO (named pipe)", fifo_database},
        // collect refuses what is not a campaign.
        {"collect_of_a_missing_path", {"collect", "{dir}/none.db"}, 2, "/none.db: no such campaign database"},
        {"collect_of_a_text_file", {"collect", "{db}"}, 2, "r.db: cannot open: file is not a database", text_file},
        {"collect_of_a_foreign_database",
         {"collect", "{db}"},
         2,
         "not a cellsim results database (it has no run and scalar tables)",
         foreign_database},
        {"collect_of_a_single_run",
         {"collect", "{db}"},
         2,
         "holds the results of single runs, not a campaign",
         run_file},
        // A reader of a file whose writer was killed in its first write says so.
        {"results_after_a_kill_during_the_first_write",
         {"results", "{db}"},
         2,
         "its writer was stopped during its first write, before any run was recorded",
         killed_during_first_write},
        // find-model looks for plug-ins where run loads them, not in the current directory.
        {"find_model_library_in_current_directory",
         {"find-model", "Stray"},
         1,
         "'Stray' not found",
         library_in_current_directory},
        // A changed data file makes another experiment.
        {"sweep_after_its_data_file_changed",
         {"sweep", "{dir}/s.toml", "--reps", "3", "--out", "{db}"},
         2,
         "holds runs of another scenario than " + std::string("{dir}") + "/s.toml is now: data file gaps.txt is ",
         campaign_then_data_file_edited},
        {"run_after_its_data_file_changed",
         {"run", "{dir}/s.toml", "--seed", "2", "--out", "{db}", "--console", "none"},
         2,
         "holds runs of another scenario (run id 1: data file gaps.txt is ",
         run_then_data_file_edited},
        {"results_of_runs_of_two_data_files",
         {"results", "{db}"},
         0,
         "note: the runs are of different scenarios (they differ in data file gaps.txt)",
         runs_of_two_data_files_in_one_file},
        {"sweep_again_with_runs_queued_in_slurm",
         {"sweep", tiny, "--vary", "net.queue.Network Grid Size=1,2", "--out", "{db}", "--executor", "slurm",
          "--no-wait"},
         0,
         "the campaign is incomplete: 2 runs are still queued or running in Slurm job 4242; `cellsim collect",
         campaign_queued_in_slurm},
        // One scenario per file: a run joins only replications of its own scenario, unless told to start a new
        // file; runs of different scenarios, once in one file, are never averaged together.
        {"run_into_a_file_of_another_scenario", joined(joined(short_default_run, eight_by_eight), {"--out", "{db}"}), 2,
         "{dir}/r.db holds runs of another scenario (run id 1: net.source.number of cells is 16 there, 64 now; "
         "net.queue.Network Grid Size is 4 there, 8 now): this run would be averaged with them as one more "
         "replication. Give --new to start a fresh file beside it, or another --out",
         default_run},
        {"run_for_longer_into_a_file_of_shorter_runs",
         {"run", "--duration", "60", "--warmup", "0", "--console", "none", "--out", "{db}"},
         2,
         "holds runs of another scenario (run id 1: simulation.duration is 50.0 there, 60.0 now)",
         default_run},
        {"run_new_beside_a_file_of_another_scenario",
         joined(joined({"run", "--duration", "50", "--warmup", "0", "--console", "none"}, eight_by_eight),
                {"--out", "{db}", "--new"}),
         0, "run: {dir}/r.db exists; a fresh results file: {dir}/r-2.db", default_run},
        {"run_new_and_replace", joined(short_default_run, {"--out", "{db}", "--new", "--replace"}), 2,
         "--new writes a fresh file and --replace runs again a run of an existing one: give one"},
        {"run_default_names_tell_set_runs_apart",
         joined({"run", "--duration", "50", "--warmup", "0", "--console", "none"}, eight_by_eight), 0,
         "results: results/tarq-Network_Grid_Size=8-number_of_cells=64-duration=50-warmup=0-seed1.db (run 1)",
         default_run},
        {"results_of_two_scenarios_in_one_file",
         {"results", "{db}", "--metric", "Erlangs"},
         0,
         "net.source  Erlangs  1  15.625",
         default_and_eight_by_eight_in_one_file},
        {"results_say_a_file_holds_two_scenarios",
         {"results", "{db}", "--metric", "Erlangs"},
         0,
         "{dir}/r.db: 2 runs at 2 parameter points (2 completed, 0 failed)\nnote: the runs are of different "
         "scenarios (they differ in net.source.number of cells, net.queue.Network Grid Size): each scenario is a "
         "point of its own",
         default_and_eight_by_eight_in_one_file},
        {"export_of_two_scenarios_in_one_file",
         {"export", "{db}", "--points", "--metric", "Erlangs"},
         0,
         "net.source.number of cells,net.queue.Network Grid Size,module,metric,n,mean,stddev,ci_lo,ci_hi\n"
         "16,4,net.source,Erlangs,1,62.5,,,\n64,8,net.source,Erlangs,1,15.625,,,",
         default_and_eight_by_eight_in_one_file},
        {"export_says_a_file_holds_two_scenarios",
         {"export", "{db}", "--metric", "Erlangs"},
         0,
         "export: note: the runs are of different scenarios (they differ in net.source.number of cells, "
         "net.queue.Network Grid Size)",
         default_and_eight_by_eight_in_one_file},
        // --strict over stored runs: those that reported messages or warnings fail it, named with how to run them
        // again; nothing more is run.
        {"strict_sweep_over_runs_with_warnings", joined(misspelt_sweep, {"--strict"}), 1,
         "sweep: --strict: 2 runs already in {dir}/r.db reported messages or warnings, which fail a strict run (runs "
         "1 2); nothing was run:\n  Unable to load specified distribution \"exponental (300.00, 0.00)\". (message, "
         "net.queue): 2 runs: 1 2\nsweep: they stay in {dir}/r.db as they were",
         misspelt_campaign},
        {"strict_sweep_for_more_replications_over_runs_with_warnings",
         {"sweep", tiny, "--reps", "3", "--set", "net.queue.Handover Time=exponental (300)", "--out", "{db}",
          "--strict"},
         1,
         "(runs 1 2); nothing was run",
         misspelt_campaign},
        {"strict_sweep_over_runs_with_warnings_says_how_to_run_them_again", joined(misspelt_sweep, {"--strict"}), 1,
         "--set 'net.queue.Handover Time=exponental (300)' --quiet --out {dir}/r.db --strict --new (a fresh "
         "campaign file beside {dir}/r.db",
         misspelt_campaign},
        // Limits: what would fill the memory or the disk, or never end, is refused naming the bound.
        {"near_zero_interarrival", tiny_run({"net.source.Call Interarrival Time=exponential (1e-9)"}), 1,
         "events are pending, more than the 4000000 a run may hold: a delay near zero"},
        {"series_interval_near_zero", tiny_run({"simulation.series_interval=1e-9"}), 2,
         "series_interval 1e-09 s gives 1e+14 samples over the duration of 100000 s; a run takes at most 1000000 "
         "(give an interval of 0.1 s or more)"},
        {"sweep_a_billion_replications",
         {"sweep", tiny, "--out", "{db}", "--reps", "1000000000"},
         2,
         "1 points x 1000000000 replications is more than the 1000000 runs a campaign plans"},
        {"sweep_axes_beyond_the_plan",
         {"sweep", tiny, "--out", "{db}", "--vary", "net.source.Start Time=" + numbers_to(1001), "--vary",
          "net.queue.Network Grid Size=" + numbers_to(1001)},
         2,
         "the campaign grid has more than 1000000 points"},
        {"dist_draws_beyond_bound",
         {"dist", "exponential (3)", "-n", "100000000"},
         2,
         "--count: 100000000 is not allowed: give from 1 to 10000000 outcomes"},
        // Silent nonsense: values and metrics that are no numbers, or not what they claim.
        {"expression_gives_infinity",
         {"run", CELLSIM_SOURCE_DIR "/scenarios/tarq-load.toml", "--out", "{db}", "--set", "load=0", "--set",
          "net.source.Call Duration=exponential (${16 / load})"},
         2,
         "expression \"16 / load\" in \"exponential (${16 / load})\" gives inf (with load=0): a value must be a "
         "finite number"},
        {"erlangs_mean_in_exponent_form", tiny_run({"net.source.Call Duration=exponential (1e3)"}), 0,
         "the mean 1000 of \"Call Duration\" (\"exponential (1e3)\") counts as 1;"},
        {"erlangs_mean_in_hexadecimal", tiny_run({"net.source.Call Duration=exponential (0x3e8)"}), 0,
         "the mean 1000 of \"Call Duration\" (\"exponential (0x3e8)\") counts as 0;"},
        {"erlangs_mean_beyond_32_bits", tiny_run({"net.source.Call Duration=exponential (1e20)"}), 0, "counts as 1;"},
        {"capacity_loads_whose_sum_overflows", {"capacity", "--offered", "1.7e308,1.7e308"}, 0, "overall 1\n"},
        // One run without a refusal: its batches are all 0, its interval the bound `results` gives.
        {"probability_without_an_event_in_one_run",
         joined({"run", "--duration", "3000", "--warmup", "0", "--console", "none", "--out", "{db}"}, eight_by_eight),
         0, "blocking probability = 0: no event in "},
        {"probability_beyond_one_in_its_run",
         {"run", fixtures + "/faults/probability_beyond_one.toml", "--out", "{db}", "--console", "none"},
         0,
         "probability \"twice per call\": its events (6) exceed its trials (3): it is no probability"},
        {"probability_beyond_one_in_results",
         {"results", "{db}"},
         2,
         "probability \"twice per call\": its events (6) exceed its trials (3) at the campaign's one point",
         run_of_probability_beyond_one},
        {"probability_beyond_one_in_export",
         {"export", "{db}", "--wide", "--points"},
         2,
         "its events (6) exceed its trials (3)",
         run_of_probability_beyond_one},
        {"probability_beyond_one_in_a_run_page",
         {"report", "{db}", "--no-theory"},
         2,
         "probability \"twice per call\": its events (6) exceed its trials (3) at the campaign's one point",
         run_of_probability_beyond_one},
        {"metric_named_like_an_export_column",
         {"run", fixtures + "/faults/metric_named_seed.toml", "--out", "{db}"},
         2,
         "metric_named_seed.toml:30:1: [metrics]: 'seed' is the name of the exports' column \"seed\": the exports "
         "would have two columns of that name"},
        // A misspelt scalar in --metric-expr is no metric that is NaN in every run.
        {"metric_expr_of_a_scalar_no_run_has",
         {"results", "{db}", "--metric-expr", "drops={net.queue:newcall_dorp} + 1"},
         2,
         "--metric-expr \"drops={net.queue:newcall_dorp} + 1\": no completed run has a scalar "
         "\"net.queue:newcall_dorp\"; did you mean 'net.queue:newcall_drop'",
         default_run},
        {"export_metric_expr_of_a_bare_name_no_run_has",
         {"export", "{db}", "--metric-expr", "drops={newcall_dorp}"},
         2,
         "no completed run has a scalar \"newcall_dorp\"; did you mean 'newcall_drop'",
         default_run},
        {"where_value_of_no_point",
         {"results", "{db}", "--where", "net.queue.Network Grid Size=3"},
         2,
         "--where net.queue.Network Grid Size=3: no point of the campaign has that value (values of 'net.queue.Network "
         "Grid Size': '1', '2')",
         campaign_of_two_grids},
        // The campaign page's choices name what the campaign has, or say what it has.
        {"report_x_of_no_parameter",
         {"report", "{db}", "--no-theory", "--x", "Grid"},
         2,
         "--x 'Grid': the campaign has no such parameter (parameters: 'net.queue.Network Grid Size')",
         campaign_of_two_grids},
        {"report_group_by_the_x_axis",
         {"report", "{db}", "--no-theory", "--x", "Network Grid Size", "--group", "net.queue.Network Grid Size"},
         2,
         "--group 'net.queue.Network Grid Size': it is the x axis already; group by another parameter",
         campaign_of_two_grids},
        {"report_metric_of_no_name",
         {"report", "{db}", "--no-theory", "--metric", "blocking probabilty"},
         2,
         "--metric 'blocking probabilty': no metric of the campaign has that name (metrics: 'net.source:Erlangs', "
         "'net.queue:accepted users'",
         campaign_of_two_grids},
        {"report_level_out_of_range",
         {"report", "{db}", "--no-theory", "--level", "95"},
         2,
         "--level: Value 95 not in range 0.500000 to 0.999900",
         campaign_of_two_grids},
        {"report_campaign_choice_on_a_run_page",
         {"report", "{db}", "--no-theory", "--log-y"},
         2,
         "--log-y: a choice of a campaign's page; a run's page has no metric charts to choose from",
         default_run},
        // Readers use what the runs hold when the scenario file changed since.
        {"results_of_a_campaign_whose_scenario_no_longer_loads",
         {"results", "{db}"},
         0,
         "no longer loads",
         campaign_whose_scenario_no_longer_loads},
        {"collect_after_the_job_left_the_queue",
         {"collect", "{db}"},
         1,
         "collect: 2 runs will not be run: Slurm job 4242 left the queue without them",
         campaign_cancelled_in_slurm},
    };
    return c;
}

std::string replaced(std::string arg, const std::string& dir) {
    for (const auto& [key, file] :
         {std::pair<std::string, std::string>{"{db}", "/r.db"}, {"{console}", "/console.txt"}, {"{dir}", ""}})
        for (auto at = arg.find(key); at != std::string::npos; at = arg.find(key, at + dir.size() + file.size()))
            arg.replace(at, key.size(), dir + file);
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
    if (c.bin_alone) setenv("PATH", (dir + "/bin").c_str(), 1);
    else if (std::filesystem::exists(dir + "/bin")) setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
    const Outcome o = run_cellsim(args, spec);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(o.status, c.status) << o.err;
    const std::string message = replaced(c.message, dir);
    const std::string& shown = c.status == 0 && o.err.find(message) == std::string::npos ? o.out : o.err;
    EXPECT_NE(shown.find(message), std::string::npos) << "stderr:\n" << o.err << "\nstdout:\n" << o.out;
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

// A sweep over grid sizes that sets "number of cells" from the same named
// parameter is warned about nothing; a grid-size-only sweep is warned once.
TEST(FaultGridCells, OnlyTheGridsWhoseCellsDifferAreWarned) {
    const std::string dir = fresh_dir("fault_grid_by_side");
    const Outcome both = run_cellsim({"sweep", fixtures + "/faults/grid_sweep_by_side.toml", "--out", dir + "/b.db"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err.find("\"number of cells\" is"), std::string::npos) << both.err;
    const Outcome grid_only = run_cellsim(
        {"sweep", tiny, "--out", dir + "/g.db", "--strict", "--vary", "net.queue.Network Grid Size=1,2,4"});
    EXPECT_EQ(grid_only.status, 2) << grid_only.err;
    const Outcome strict_both = run_cellsim(
        {"sweep", fixtures + "/faults/grid_sweep_by_side.toml", "--out", dir + "/s.db", "--strict", "--quiet"});
    EXPECT_EQ(strict_both.status, 0) << strict_both.err;
}

// A long series is spooled to a temporary file in TMPDIR, as every other
// temporary file: a TMPDIR that is not there is a clear error.
TEST(FaultLimits, SeriesSpoolGoesWhereTmpdirSays) {
    const std::string dir = fresh_dir("fault_series_tmpdir");
    const Outcome o = run_program(
        "/usr/bin/env", {"TMPDIR=" + dir + "/missing", CELLSIM_EXE, "run", tiny, "--out", dir + "/r.db", "--console",
                         "none", "--set", "simulation.duration=1000000", "--set", "simulation.series_interval=1"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("cannot create a temporary file in " + dir + "/missing"), std::string::npos) << o.err;
}

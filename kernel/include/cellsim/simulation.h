// Running one simulation: the kernel's C++ API for the command line.
//
//   Scenario sc = load_scenario("scenarios/tarq.toml");
//   RunOptions opt;
//   RunResults res = run_simulation(sc, opt);
//
// A process runs one simulation at a time (model libraries keep
// per-library global state and are loaded once per process). A tool that
// calls into a model library outside a run uses cellsim/tool_context.h.
#ifndef CELLSIM_SIMULATION_H
#define CELLSIM_SIMULATION_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/api/kernel_export.h"
#include "cellsim/sampled_series.h"
#include "cellsim/scenario.h"

namespace cellsim {

struct RunResults;

struct RunOptions {
    // Tracing and debugging
    bool trace = false;                      // SimE_Debug and the global trace
    std::string trace_file;                  // empty: trace lines to standard error
    std::vector<std::string> trace_modules;  // non-empty: trace only these ("node.module"); others inhibited
    std::vector<std::string> ltrace_labels;  // prim_prg_odb_ltrace_active(label) true for these
    std::vector<std::string> break_labels;   // report every prim_prg_odb_bkpt hit on these
    std::string animate_file;                // non-empty: SimS_Anim_Active = 1, JSON line per state update
    bool strict = false;                     // any process error ends the run with status 1
    bool record_vectors = false;             // keep every prim_stat_write value
    // With series_interval: each sample also holds, per cell of every cell
    // controller, its calls by class and its drops (cell_series_names). A
    // cell controller is a module with subqueues whose process model answers
    // the int state variables "cell_nb" and the tables of that many ints
    // "cell_other_calls", "cell_newcall_drops", "cell_handover_drops"; the
    // class-0 calls are the cell's subqueue less its other-class calls.
    bool cell_series = false;
    int transit_budget = 1000000;  // SimI_Fsm_Transit_Counter before each invocation
    // No console: the models' printf lines are not formatted or written
    // (SimE_Console_Off). Results are the same either way.
    bool console_off = false;
    // The models compare every fast admission decision with the exact
    // route (and the calls they keep per cell with the subqueues) and end
    // the run at the first difference (SimE_Check_Decisions). Results are
    // the same either way.
    bool check_decisions = false;
    // A seam for benchmarks and tests: field calls by resolved number take
    // the by-name path (a comparison of names per field), so that both
    // ways of reaching a field are measured and checked in one program.
    bool fields_by_name = false;

    // Set asynchronously (SIGINT): the run stops at the next event and is
    // reported as interrupted.
    const std::atomic<bool>* interrupt = nullptr;

    // Called about every `progress_interval_s` of wall-clock time.
    struct Progress {
        double sim_time, duration, wall_seconds;
        uint64_t events;
    };
    std::function<void(const Progress&)> on_progress;
    double progress_interval_s = 1.0;

    // Called when a model library ends the program (Vos_End_Program after a
    // broken function-call stack): the results so far, status Error, just
    // before the process exits with status 1. Write them marked incomplete.
    std::function<void(const RunResults&)> on_program_end;
};

enum class RunStatus {
    Completed,    // reached the end time
    Ended,        // a model called prim_sim_end (exit status 1)
    Error,        // simulation error or, with strict, a process error (exit status 1)
    Interrupted,  // interrupt flag set (exit status 130)
};
CELLSIM_EXPORT const char* run_status_name(RunStatus s);  // "completed", "ended", "error", "interrupted"

struct ScalarRecord {
    std::string module;  // "node.module"
    std::string name;
    double value;
    bool kernel = false;  // recorded by the kernel itself, not by a model
};

struct StatisticRecord {
    std::string module;
    std::string name;
    uint64_t count = 0;
    double mean = 0, stddev = 0, min = 0, max = 0, sum = 0;
    double time_weighted_mean = 0;
};

struct VectorRecord {
    std::string module;
    std::string name;
    std::vector<double> times;
    std::vector<double> values;
};

struct MessageRecord {
    double time;
    std::string module;
    std::string kind;  // "message", "warning", "error", "process error", "end", "breakpoint"
    std::vector<std::string> lines;
};

struct RunResults {
    RunStatus status = RunStatus::Completed;
    double end_time = 0;  // simulation time reached
    uint64_t events = 0;  // interrupts delivered, begin and end of simulation included
    double wall_seconds = 0;
    int process_errors = 0;
    std::vector<ScalarRecord> scalars;  // in the order written
    std::vector<StatisticRecord> statistics;
    std::vector<VectorRecord> vectors;  // only with record_vectors
    std::vector<MessageRecord> messages;
    std::vector<std::string> error_lines;  // why the run did not complete
    // Packet accounting
    uint64_t packets_created = 0, packets_destroyed = 0;
    std::vector<std::string> packets_alive;  // "where: count" lines for packets alive at the end
    std::vector<std::pair<std::string, std::string>> library_versions;  // deliverable, file path
    // The statistics window's start (the warm-up), NaN without a window; and
    // the sampled series, null without [simulation] series_interval.
    double window_start = std::numeric_limits<double>::quiet_NaN();
    std::shared_ptr<const SampledSeries> series;
};

// Loads the scenario's model libraries (once per process), builds the
// network, runs it and collects its results. Library, entry-point, stream,
// link or stage problems, an unknown traced module and a trace or
// animation file that cannot be written throw ScenarioError (exit status
// 2); everything that goes wrong once the run has started is in the
// results (status, error_lines, messages).
CELLSIM_EXPORT RunResults run_simulation(const Scenario& sc, const RunOptions& opt);

// What run_simulation checks first of the models, without a run: the
// libraries are found and loaded, every module's process model and every
// link's delay stage is exported by one of them. Throws ScenarioError as
// run_simulation does, so a campaign refuses its scenario once instead of
// failing every run.
CELLSIM_EXPORT void check_models(const Scenario& sc);

// Where the kernel looks for model libraries and model files: the
// plug-in directories (plugin_search_path, model_library.h), then the
// scenario's model_dirs.
CELLSIM_EXPORT std::vector<std::string> model_search_path(const Scenario& sc);

// Where a model file (data file, packet format) named `name` is found
// among `dirs`, as a run looks for it: a name with a '/' as given, else
// each directory in order, then the current one. `looked`, when given,
// receives every path tried.
CELLSIM_EXPORT std::optional<std::string> find_model_file(const std::string& name, const std::vector<std::string>& dirs,
                                                          std::vector<std::string>* looked = nullptr);

// The file name a deliverable's plug-in has on this platform.
CELLSIM_EXPORT std::string plugin_file_name(const std::string& deliverable);

}  // namespace cellsim

#endif

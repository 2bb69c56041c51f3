// One simulation run: the objects, processes, events, packets and
// statistics of a scenario, the context the C API reads (the running
// process and its interrupt), and the operations the API adapters in
// kernel/api forward to.
//
// Exactly one Run is active at a time (`active_run()`, current_context.h);
// everything runs on the calling thread. Operations a model calls report
// their failures as simulation errors (see report_error) and never throw.
//
// The operations are defined by area: run_events.cc (scheduling, the
// context), run_packets.cc (packets, streams, subqueues), run_stats.cc,
// run_objects.cc (attributes, topology, links), run_messages.cc
// (messages, errors, process errors, tracing). A Run is assembled in
// run_assembly.cc, with the support libraries started in run_setup.cc;
// its event loop is run_loop.cc, its results run_results.cc (the window's
// copies run_window.cc). run_simulation (simulation.cc) makes one and
// executes it.
#ifndef CELLSIM_CORE_RUN_H
#define CELLSIM_CORE_RUN_H

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cellsim/sampled_series.h"
#include "cellsim/simulation.h"
#include "core/current_context.h"
#include "core/event_set.h"
#include "core/library_loader.h"
#include "core/packet_pool.h"
#include "core/process.h"
#include "core/statistics.h"
#include "core/topology.h"
#include "core/trace.h"

namespace cellsim::core {

struct LinkInfo {
    ObjId obj = -1;
    DelayStage stage;
};

class Run {
public:
    // Loads the libraries and builds the network; throws ScenarioError.
    // A run for tool use (open_tool) may name no library.
    enum class Use { Simulation, Tool };
    Run(const Scenario& sc, const RunOptions& opt, Use use = Use::Simulation);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    RunResults execute();

    // ---- Tool use (ToolContext): the run made active without processes or
    // events, so that a tool's calls into a model library behave as in a run.
    void open_tool();
    void close_tool();
    RunStatus status() const { return status_; }
    const std::vector<MessageRecord>& messages() const { return messages_; }

    // ---- Context ---------------------------------------------------------
    double now() const { return now_; }
    Process* current() const { return current_; }
    int intrpt_type() const { return type_; }
    int intrpt_code() const { return code_; }
    int intrpt_strm() const { return strm_; }
    uint64_t seed() const { return sc_.sim.seed; }
    // Changes with every run made active in the process, from 1 on
    // (prim_sim_run_id); 0 before activation.
    uint64_t run_id() const { return run_id_; }
    bool clock_seeding() const { return sc_.sim.clock_seeding; }

    // ---- Events (run_events.cc) -------------------------------------------
    // A process that schedules more than this many interrupts at one
    // instant without time moving on cannot progress: the run ends with an
    // error naming it (a zero interarrival or handover time, say).
    static constexpr uint32_t same_instant_bound = 100000;
    // More pending events than this is taken for a delay near zero (an
    // interarrival time of 1e-9 s leaves a timer per call) rather than a
    // network: the run ends with an error naming the bound before memory
    // runs out. A 256-cell network at twice its capacity holds about 1e5; 4e6 take
    // about 400 MB.
    static constexpr size_t pending_events_bound = 4'000'000;
    // The most samples series_interval may ask of one run.
    static constexpr double max_series_samples = 1'000'000;
    // Inline: the C adapter of every self interrupt compiles to the check
    // and the event set's schedule.
    EventHandle schedule_self(double time, int code);
    EventHandle schedule_call(double time, int code, PrimProcedure proc, void* arg);
    bool ev_valid(EventHandle h) const { return events_.valid(h); }
    int ev_cancel(EventHandle h) { return events_.cancel(h) ? 0 : -1; }

    // A draw from `dist` that does not move time on, remembered for the
    // message of the same-instant bound.
    void note_still_draw(const KernelDistribution* dist) {
        if (current_ != nullptr) current_->still_draw = dist;
    }

    // ---- Packets, streams, subqueues (run_packets.cc) ---------------------
    // Packets cross the C API as handles (PacketPool), never as addresses.
    Packet pk_create(int size_bits);
    Packet pk_create_fmt(const char* format);
    int pk_set_int(Packet pk, const char* field, int value);
    int pk_set_dbl(Packet pk, const char* field, double value);
    int pk_get_int(Packet pk, const char* field, int* value);
    int pk_get_dbl(Packet pk, const char* field, double* value);
    // The same by a field name's number (core/field_names.h).
    int pk_set_int(Packet pk, int32_t field, int value);
    int pk_set_dbl(Packet pk, int32_t field, double value);
    int pk_get_int(Packet pk, int32_t field, int* value);
    int pk_get_dbl(Packet pk, int32_t field, double* value);
    int pk_id(Packet pk);
    void pk_send(Packet pk, int out_stream);
    Packet pk_get(int in_stream);
    void pk_destroy(Packet pk);
    double subq_stat(int subq, int stat);
    Packet subq_access(int subq, int pos);
    Packet subq_remove(int subq, int pos);
    int subq_insert(int subq, Packet pk, int pos);
    int subq_count();

    // ---- Statistics (run_stats.cc) ------------------------------------------
    StatHandle stat_reg(const char* name, int index, int type);
    void stat_write(StatHandle h, double value);
    void scalar_write(const char* name, double value);

    // ---- Objects (run_objects.cc) -----------------------------------------
    int attr_get_str(ObjId obj, const char* name, char* dest, size_t size);
    int attr_get_int(ObjId obj, const char* name, int* dest);
    int attr_get_dbl(ObjId obj, const char* name, double* dest);
    int attr_set(ObjId obj, const char* name, double value);
    ObjId topo_assoc(ObjId obj, int direction, int kind, int index) const {
        return topo_.assoc(obj, direction, kind, index);
    }
    ObjId topo_parent(ObjId obj) const { return topo_.parent(obj); }

    // ---- Messages, errors, tracing (run_messages.cc) ------------------------
    void message(const char* kind, std::vector<std::string> lines);
    // A call the kernel cannot honour: reported, and the run ends with
    // status Error once the current invocation returns.
    void report_error(std::string line);
    void sim_end(std::vector<std::string> lines);
    void process_error_transit(const char* state, int count);
    void process_error_livelock();
    bool trace_inhibited() const { return current_ != nullptr && current_->trace_inhibited; }
    void trace_line(const char* text, bool section);
    void state_update(const char* state, int forced, int enter);
    void breakpoint(const char* label);
    bool ltrace_active(const char* label) const { return trace_.ltrace_active(label); }

private:
    void build_processes();
    void build_streams();
    void build_links();
    void invoke(Process& p, int type, int code, int strm);
    void call_procedure(Process& p, PrimProcedure proc, void* arg, int code);
    void dispatch(const EventPayload& ev);
    void create_processes();
    void terminate_processes();
    void stop(RunStatus status);
    void check_progress();
    void check_pending_events();
    // Ctrl-C: stops the run as interrupted (true) when it was pressed.
    bool interrupt_requested();
    double link_delay(int link);
    bool check_time(double time, const char* what);
    bool count_same_instant(const char* what);
    [[gnu::cold]] bool refuse_time(double time, const char* what);
    // The live packet of handle `pk`, or null after reporting why not.
    KernelPacket* checked_packet(Packet pk, const char* op) {
        KernelPacket* p = pool_.find(pk);
        if (p == nullptr) [[unlikely]]
            refuse_packet(pk, op);
        return p;
    }
    [[gnu::cold]] void refuse_packet(Packet pk, const char* op);
    bool owned(KernelPacket* pk, const char* op);
    Subqueue* subqueue(int subq, const char* op);
    int field_index(KernelPacket* pk, const char* field, FieldType type, const char* op);
    int field_index(KernelPacket* pk, int32_t field, FieldType type, const char* op) {
        if (pk->format >= 0) [[likely]] {
            const int i = formats_.field_index(pk->format, field);
            if (i >= 0 && formats_.at(pk->format).fields[i].type == type) [[likely]]
                return i;
        }
        return refuse_field(pk, field, type, op);
    }
    [[gnu::cold]] int refuse_field(KernelPacket* pk, int32_t field, FieldType type, const char* op);
    template <class Field, class T>
    int set_field(Packet pk, Field field, T value);
    template <class Field, class T>
    int get_field(Packet pk, Field field, T* value);
    std::string module_path() const;
    std::string place_of(const KernelPacket& pk) const;
    RunResults collect();

    // ---- Statistics window and series (run_window.cc) ----------------------
    // A numeric state variable read through the process model's svar entry.
    struct StateCounter {
        int process;
        std::string name;
        FieldType type;
        const void* where;
        double at_warmup = 0;
        // Read before the processes terminate, which frees their blocks.
        bool frozen = false;
        double at_end = 0;
    };
    // A cell controller's per-cell tables (RunOptions::cell_series), in its
    // block: the cells are known once its init state has run.
    struct CellTables {
        int process;
        const int* cell_nb;
        const int* newcall_drops;
        const int* handover_drops;
        const int* other_calls;
        size_t cells = 0;
    };
    void freeze_counters();
    void setup_window();                         // after the processes exist; throws ScenarioError
    void start_series();                         // after the begin-simulation interrupts
    [[gnu::cold]] void pass_marks(double time);  // warm-up and samples due at or before `time`
    void take_sample(double time);
    void open_window(double time);
    void window_scalars(RunResults& r) const;
    void window_statistics(RunResults& r) const;
    double counter_value(const StateCounter& c) const;
    std::vector<StateCounter> counters_;
    std::vector<CellTables> cell_tables_;
    std::shared_ptr<SampledSeries> series_;
    double next_mark_ = std::numeric_limits<double>::infinity();
    double warmup_at_ = std::numeric_limits<double>::infinity();  // pending warm-up
    uint64_t next_sample_ = 0;                                    // index k of the next sample, at k * interval
    bool window_open_ = false;
    void activate();
    void deactivate();
    void begin_support();
    void end_support();

    const Scenario& sc_;
    const RunOptions& opt_;
    std::chrono::steady_clock::time_point started_;
    std::vector<const LoadedLibrary*> libs_;
    Topology topo_;
    PacketFormats formats_;
    Trace trace_;
    std::vector<Process> procs_;
    std::vector<LinkInfo> links_;
    EventSet events_;
    PacketPool pool_;
    Statistics stats_;
    uint32_t serial_;
    uint64_t run_id_ = 0;

    double now_ = 0;
    Process* current_ = nullptr;
    int type_ = -1, code_ = 0, strm_ = -1;
    bool stopped_ = false;
    RunStatus status_ = RunStatus::Completed;
    uint64_t delivered_ = 0;
    int process_errors_ = 0;
    int livelock_reports_ = 0;
    int errors_reported_ = 0;
    std::vector<MessageRecord> messages_;
    std::vector<std::string> error_lines_;
    std::chrono::steady_clock::time_point last_progress_;
};

// The common case in one comparison (NaN fails it too); the reasons and
// the count of interrupts at the current time are sorted out apart, off the
// path of every scheduling.
inline bool Run::check_time(double time, const char* what) {
    if (current_ != nullptr && time > now_) [[likely]]
        return true;
    return refuse_time(time, what);
}

inline EventHandle Run::schedule_self(double time, int code) {
    if (!check_time(time, "self interrupt")) return EventHandle{-1, 0};
    EventPayload ev;
    ev.kind = EventKind::Self;
    ev.process = current_->index;
    ev.code = code;
    return events_.schedule(time, ev);
}

}  // namespace cellsim::core

#endif

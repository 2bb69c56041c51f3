// The run loop: create every process, deliver begin-of-simulation, run the
// events up to the duration, deliver end-of-simulation, terminate, collect.
#include <stdexcept>

#include <fmt/core.h>

#include "core/run.h"

namespace cellsim {

const char* run_status_name(RunStatus s) {
    switch (s) {
        case RunStatus::Completed: return "completed";
        case RunStatus::Ended: return "ended";
        case RunStatus::Error: return "error";
        case RunStatus::Interrupted: return "interrupted";
    }
    return "unknown";
}

RunResults run_simulation(const Scenario& sc, const RunOptions& opt) {
    if (core::active_run() != nullptr) throw std::logic_error("run_simulation: a run is already in progress");
    core::Run run(sc, opt);
    return run.execute();
}

}  // namespace cellsim

namespace cellsim::core {

Run* g_active_run = nullptr;

namespace {
uint32_t next_serial = 1;
uint64_t last_run_id = 0;

std::string where(const SourcePos& pos) {
    std::string s = pos.str();
    return s.empty() ? std::string() : s + ": ";
}
}  // namespace

Run::Run(const Scenario& sc, const RunOptions& opt, Use use)
    : sc_(sc),
      opt_(opt),
      started_(std::chrono::steady_clock::now()),
      libs_(use == Use::Tool && sc.sim.libraries.empty() ? std::vector<const LoadedLibrary*>{} : load_libraries(sc)),
      topo_(sc),
      formats_(sc.formats),
      trace_(opt),
      stats_(opt.record_vectors),
      serial_(next_serial++ & 0x7fffffff) {
    if (!(sc.sim.duration >= 0))
        throw ScenarioError(fmt::format("{}the duration must be a number of seconds >= 0, not {}", where(sc.sim.pos),
                                        sc.sim.duration));
    for (size_t i = 0; i < sc.formats.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (sc.formats[i].name == sc.formats[j].name)
                throw ScenarioError(
                    fmt::format("{}packet format \"{}\" is declared twice", where(sc.formats[i].pos), sc.formats[i].name));
    build_processes();
    build_streams();
    build_links();
}

Run::~Run() { deactivate(); }

void Run::build_processes() {
    procs_.resize(topo_.module_count());
    for (size_t m = 0; m < procs_.size(); ++m) {
        const Module& mod = topo_.module(m);
        Process& p = procs_[m];
        p.index = static_cast<int>(m);
        p.obj = topo_.module_id(m);
        p.path = topo_.object(p.obj)->path;
        if (mod.process.empty())
            throw ScenarioError(fmt::format("{}module {} names no process model", where(mod.pos), p.path));
        p.model = mod.process;
        p.entry = resolve_model(libs_, mod.process);
        if (mod.subqueues < 0)
            throw ScenarioError(fmt::format("{}module {}: the number of subqueues must be >= 0, not {}", where(mod.pos),
                                            p.path, mod.subqueues));
        p.subqueues.resize(static_cast<size_t>(mod.subqueues));
        p.subqueue_capacity = mod.subqueue_capacity;
    }
    const bool restrict = !opt_.trace_modules.empty();
    for (const std::string& name : opt_.trace_modules) {
        bool found = false;
        for (const Process& p : procs_) found = found || p.path == name;
        if (!found) throw ScenarioError(fmt::format("traced module \"{}\" is not a module of the scenario", name));
    }
    for (Process& p : procs_) {
        bool listed = false;
        for (const std::string& name : opt_.trace_modules) listed = listed || p.path == name;
        p.trace_inhibited = restrict && !listed;
    }
}

void Run::build_streams() {
    for (const Stream& s : sc_.streams) {
        const int from = topo_.find_module(s.from.node, s.from.module);
        const int to = topo_.find_module(s.to.node, s.to.module);
        const Endpoint& bad = from < 0 ? s.from : s.to;
        if (from < 0 || to < 0)
            throw ScenarioError(
                fmt::format("{}stream names unknown module \"{}.{}\"", where(s.pos), bad.node, bad.module));
        if (s.from.index < 0 || s.to.index < 0 || s.from.index > 4095 || s.to.index > 4095)
            throw ScenarioError(fmt::format("{}stream index out of range (0 to 4095)", where(s.pos)));
        Process& src = procs_[from];
        Process& dst = procs_[to];
        if (src.outputs.size() <= static_cast<size_t>(s.from.index)) src.outputs.resize(s.from.index + 1);
        if (dst.inputs.size() <= static_cast<size_t>(s.to.index)) dst.inputs.resize(s.to.index + 1);
        OutputPort& out = src.outputs[s.from.index];
        if (out.dest >= 0)
            throw ScenarioError(
                fmt::format("{}output stream {} of {} is connected twice", where(s.pos), s.from.index, src.path));
        out.dest = to;
        out.dest_stream = s.to.index;
        dst.inputs[s.to.index].connected = true;
        const int na = topo_.module_node(from), nb = topo_.module_node(to);
        if (na != nb) {
            out.link = topo_.link_between(na, nb);
            if (out.link < 0)
                throw ScenarioError(fmt::format("{}stream {}[{}] -> {}[{}] joins nodes \"{}\" and \"{}\", which no link joins",
                                                where(s.pos), src.path, s.from.index, dst.path, s.to.index, s.from.node,
                                                s.to.node));
        }
    }
}

void Run::build_links() {
    links_.resize(topo_.link_count());
    for (size_t l = 0; l < links_.size(); ++l) {
        links_[l].obj = topo_.link_id(l);
        if (!sc_.links[l].delay_stage.empty()) links_[l].stage = resolve_stage(libs_, sc_.links[l].delay_stage);
    }
}

// ---- The loop ---------------------------------------------------------------

// Inlined into the loop: no string work, no look-up, one indirect call.
inline void Run::invoke(Process& p, int type, int code, int strm) {
    current_ = &p;
    type_ = type;
    code_ = code;
    strm_ = strm;
    SimI_Mod_State_Ptr = p.block;
    SimI_Fsm_Transit_Counter = opt_.transit_budget;
    livelock_reports_ = 0;
    ++delivered_;
    p.entry.process();
}

inline void Run::call_procedure(Process& p, PrimProcedure proc, void* arg, int code) {
    current_ = &p;
    type_ = PRIM_INTRPT_PROC;
    code_ = code;
    strm_ = -1;
    SimI_Mod_State_Ptr = p.block;
    SimI_Fsm_Transit_Counter = opt_.transit_budget;
    livelock_reports_ = 0;
    ++delivered_;
    proc(arg, code);
}

inline void Run::dispatch(const EventPayload& ev) {
    Process& p = procs_[ev.process];
    switch (ev.kind) {
        case EventKind::Self:
            invoke(p, PRIM_INTRPT_SELF, ev.code, -1);
            break;
        case EventKind::Procedure:
            call_procedure(p, ev.procedure, ev.argument, ev.code);
            break;
        case EventKind::Arrival: {
            InputPort& in = p.inputs[ev.stream];
            ev.packet->place = PacketPlace::Input;
            in.push(ev.packet);
            ++in.received;
            invoke(p, PRIM_INTRPT_STRM, 0, ev.stream);
            break;
        }
    }
}

void Run::create_processes() {
    for (Process& p : procs_) {
        current_ = &p;
        type_ = -1;
        void* block = nullptr;
        if (p.entry.init(&block) == 0) {
            report_error(fmt::format("process model \"{}\" could not create the process of {}", p.model, p.path));
            return;
        }
        p.block = block;
        p.created = true;
    }
}

void Run::terminate_processes() {
    for (Process& p : procs_) {
        if (!p.created) continue;
        current_ = &p;
        type_ = -1;
        SimI_Mod_State_Ptr = p.block;
        p.entry.terminate();
        p.created = false;
    }
    SimI_Mod_State_Ptr = nullptr;
    current_ = nullptr;
}

void Run::stop(RunStatus status) {
    if (status_ == RunStatus::Completed) status_ = status;
    stopped_ = true;
}

void Run::check_progress() {
    const auto t = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(t - last_progress_).count() < opt_.progress_interval_s) return;
    last_progress_ = t;
    opt_.on_progress(RunOptions::Progress{now_, sc_.sim.duration,
                                          std::chrono::duration<double>(t - started_).count(), delivered_});
}

// The id is taken at activation, so a scenario refused while being built
// uses none: the runs of a process are numbered 1, 2, 3, ...
void Run::activate() {
    if (g_active_run != nullptr) throw std::logic_error("a run is already in progress");
    g_active_run = this;
    run_id_ = ++last_run_id;
    begin_support();
}

void Run::deactivate() {
    if (g_active_run != this) return;
    end_support();
    g_active_run = nullptr;
}

void Run::open_tool() { activate(); }
void Run::close_tool() { deactivate(); }

RunResults Run::execute() {
    struct Active {
        Run* run;
        explicit Active(Run* r) : run(r) { r->activate(); }
        ~Active() { run->deactivate(); }
    } active(this);
    last_progress_ = std::chrono::steady_clock::now();

    const double duration = sc_.sim.duration;
    const std::atomic<bool>* interrupt = opt_.interrupt;
    const bool progress = static_cast<bool>(opt_.on_progress);

    create_processes();
    if (!stopped_) setup_window();
    for (size_t i = 0; i < procs_.size() && !stopped_; ++i) invoke(procs_[i], PRIM_INTRPT_BEGSIM, 0, -1);

    double time;
    EventPayload ev;
    while (!stopped_) {
        if (interrupt != nullptr && interrupt->load(std::memory_order_relaxed)) {
            stop(RunStatus::Interrupted);
            error_lines_.push_back(fmt::format("interrupted at t={:.6f}", now_));
            break;
        }
        if (!events_.pop(duration, time, ev)) break;
        if (time >= next_mark_) [[unlikely]] pass_marks(time);
        now_ = time;
        dispatch(ev);
        // The clock is read only every 4096 events.
        if (progress && (delivered_ & 4095) == 0) check_progress();
    }
    if (!stopped_) now_ = duration;
    // The marks before the end, then the series' last row: the end state.
    while (next_mark_ < now_) pass_marks(next_mark_);
    if (series_) take_sample(now_);
    if (!stopped_)
        for (size_t i = 0; i < procs_.size() && !stopped_; ++i) invoke(procs_[i], PRIM_INTRPT_ENDSIM, 0, -1);
    freeze_counters();
    terminate_processes();
    return collect();
}

}  // namespace cellsim::core

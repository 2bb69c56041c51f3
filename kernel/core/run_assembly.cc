// Assembling a run from its scenario: the plug-ins, the processes and their
// subqueues, the streams and the links, each checked with an error that
// names its place in the scenario file.
#include <fmt/core.h>

#include "core/run.h"
#include "scenario/stream_checks.h"

namespace cellsim::core {

namespace {
// Shared by every Run built in this process, tool runs included. The constructor takes the current
// number for serial_ and moves it on, so a run refused later in the constructor body has still
// used one. The mask there keeps the low 31 bits, so serial_ stays within 0 to 0x7fffffff.
uint32_t next_serial = 1;
}  // namespace

// Builds everything a run needs but does not activate it, so a throw from here leaves no active
// run to undo. sc_ and opt_ are references: the caller must keep both objects alive as long as the
// Run. A tool run that names no library starts with an empty list instead of calling
// load_libraries.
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
    formats_.look_up_by_name(opt.fields_by_name);
    // Written as a negated >= so that a nan duration is refused along with the negative ones; 0
    // passes.
    if (!(sc.sim.duration >= 0))
        throw ScenarioError(fmt::format("{}the duration must be a number of seconds >= 0, not {}", sc.sim.pos.prefix(),
                                        sc.sim.duration));
    // Every sample is a row of the results file (and kept until the run
    // ends): an interval far below the events' spacing only fills the disk.
    if (sc.sim.series_interval > 0 && sc.sim.duration / sc.sim.series_interval > max_series_samples)
        throw ScenarioError(
            fmt::format("{}series_interval {:g} s gives {:.3g} samples over the duration of {:g} s; a "
                        "run takes at most {} (give an interval of {:g} s or more)",
                        sc.sim.pos.prefix(), sc.sim.series_interval, sc.sim.duration / sc.sim.series_interval,
                        sc.sim.duration, max_series_samples, sc.sim.duration / max_series_samples));
    // Each format is compared with those before it, so the error gives the position of the later
    // declaration. With names a, b, a it is thrown at i = 2, j = 0.
    for (size_t i = 0; i < sc.formats.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (sc.formats[i].name == sc.formats[j].name)
                throw ScenarioError(fmt::format("{}packet format \"{}\" is declared twice", sc.formats[i].pos.prefix(),
                                                sc.formats[i].name));
    // The processes must come first: build_streams indexes procs_ and puts process paths in its
    // errors.
    build_processes();
    build_streams();
    build_links();
}

Run::~Run() { deactivate(); }

void Run::build_processes() {
    // Sized once, so a process keeps its address while the streams are joined. A process's index
    // is its module's index in the topology, which is also what OutputPort::dest and dispatch use
    // to find it.
    procs_.resize(topo_.module_count());
    for (size_t m = 0; m < procs_.size(); ++m) {
        const Module& mod = topo_.module(m);
        Process& p = procs_[m];
        p.index = static_cast<int>(m);
        p.obj = topo_.module_id(m);
        p.path = topo_.object(p.obj)->path;
        if (mod.process.empty())
            throw ScenarioError(fmt::format("{}module {} names no process model", mod.pos.prefix(), p.path));
        p.model = mod.process;
        p.entry = resolve_module(sc_, libs_, p.path, mod);
        if (mod.subqueues < 0)
            throw ScenarioError(fmt::format("{}module {}: the number of subqueues must be >= 0, not {}",
                                            mod.pos.prefix(), p.path, mod.subqueues));
        p.subqueues.resize(static_cast<size_t>(mod.subqueues));
        p.subqueue_capacity = mod.subqueue_capacity;
    }
    // An empty list restricts nothing and every process may trace. Once a module is listed, the
    // others are inhibited: listing only a.x leaves a.x traced and a.y silent.
    const bool restrict = !opt_.trace_modules.empty();
    // A name that matches no process path ends the assembly here, as it would otherwise inhibit
    // the tracing of the processes without a word.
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
    // A file's streams were checked as it was read; a scenario built in
    // code gets the same checks here.
    scenario_detail::StreamChecks checks(sc_);
    for (const Stream& s : sc_.streams) {
        checks.check(s);
        // The module indexes and the stream indexes are used below without a range test, so the
        // checks on s have to come before this.
        const int from = topo_.find_module(s.from.node, s.from.module);
        const int to = topo_.find_module(s.to.node, s.to.module);
        Process& src = procs_[from];
        Process& dst = procs_[to];
        // Ports are made on demand, up to the highest index a stream names. A first stream from
        // output 3 makes four outputs, and 0 to 2 keep dest -1 unless another stream fills them.
        // The reference `out` is taken only after the resize, which may move the ports.
        if (src.outputs.size() <= static_cast<size_t>(s.from.index)) src.outputs.resize(s.from.index + 1);
        if (dst.inputs.size() <= static_cast<size_t>(s.to.index)) dst.inputs.resize(s.to.index + 1);
        OutputPort& out = src.outputs[s.from.index];
        out.dest = to;
        out.dest_stream = s.to.index;
        dst.inputs[s.to.index].connected = true;
        const int na = topo_.module_node(from), nb = topo_.module_node(to);
        // A stream within one node needs no link and keeps link at -1; only one that crosses nodes
        // must find a link between them.
        if (na != nb) {
            out.link = topo_.link_between(na, nb);
            if (out.link < 0)
                throw ScenarioError(
                    fmt::format("{}stream {}[{}] -> {}[{}] joins nodes \"{}\" and \"{}\", which no link joins",
                                s.pos.prefix(), src.path, s.from.index, dst.path, s.to.index, s.from.node, s.to.node));
        }
    }
}

void Run::build_links() {
    links_.resize(topo_.link_count());
    for (size_t l = 0; l < links_.size(); ++l) {
        // links_, the topology's links and sc_.links are read with the same index, so their orders
        // must agree. A link that names no delay stage keeps the default one.
        links_[l].obj = topo_.link_id(l);
        if (!sc_.links[l].delay_stage.empty()) links_[l].stage = resolve_stage(libs_, sc_.links[l].delay_stage);
    }
}

}  // namespace cellsim::core

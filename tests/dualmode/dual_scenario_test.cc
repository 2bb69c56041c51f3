// UMTSandTARQ_subnet-scenario1 in whole runs: the network type choosing
// the admission test of new calls and handovers and the statistic names,
// the console lines, the handover's distance, the dual-mode source's calls
// (seen by a probe model in place of the cell controller), the mends for
// refused insertions, determinism, the reference arithmetic switch, and
// the two shipped scenarios.
#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/source/tarq_run.h"

namespace {

using tarq_test::fixture;
using tarq_test::run;
using tarq_test::scalar;
using tarq_test::scalars;

const std::string tiny = fixture("dual_tiny.toml");
const std::string busy = fixture("dual_busy.toml");
const double nan = NAN;

const std::vector<std::string> umts_names = {
    "accepted users(UMTS)",
    "total_drop(UMTS)",
    "newcall_total(UMTS)",
    "newcall_drop(UMTS)",
    "total_handover(UMTS)",
    "handover_drop(UMTS)",
    "drop/newcall_total(UMTS)",
    "hand_drop/drop_total rate(UMTS)",
    "hand_drop/existed user rate(UMTS)",
    "(handover drop/handover_total) rate(UMTS)",
    "(newcall drop/newcall total) rate(UMTS)",
};
const std::vector<std::string> tarq_names = {
    "accepted users(TARQ)",
    "total_drop(TARQ)",
    "newcall_total(TARQ)",
    "newcall_drop(TARQ)",
    "total_handover(TARQ)",
    "handover_drop(TARQ)",
    "drop/newcall_total rate(TARQ)",
    "hand_drop/drop_total rate(TARQ)",
    "hand_drop/existed user rate(TARQ)",
    "(handover drop/handover_total) rate(TARQ)",
    "(newcall drop/newcall total) rate(TARQ)",
};

std::string type_set(int type_net) { return "net.queue.UMTS(0) ou TARQ (1)=" + std::to_string(type_net); }

// The cell controller's scalars: exactly the eleven names, in order, with
// these values.
void expect_queue_scalars(const cellsim::RunResults& r, const std::vector<std::string>& names,
                          const std::vector<double>& want, const std::string& what) {
    const auto got = scalars(r, "net.queue");
    ASSERT_EQ(got.size(), names.size()) << what;
    for (size_t k = 0; k < got.size(); k++) {
        EXPECT_EQ(got[k].name, names[k]) << what;
        EXPECT_TRUE(tarq_test::same_value(got[k].value, want[k]))
            << what << ": " << got[k].name << " = " << got[k].value << ", expected " << want[k];
    }
}

// Times at which breakpoint `label` was hit, in order.
std::vector<double> hits(const cellsim::RunResults& r, const std::string& label) {
    std::vector<double> t;
    for (const auto& m : tarq_test::messages(r, "breakpoint"))
        if (!m.lines.empty() && m.lines[0] == "breakpoint \"" + label + "\"") t.push_back(m.time);
    return t;
}

cellsim::RunOptions debugger(const std::vector<std::string>& breaks, const std::vector<std::string>& ltraces) {
    cellsim::RunOptions opt;
    opt.trace = true;
    opt.trace_file = testing::TempDir() + "/dual_scenario_trace.txt";
    opt.break_labels = breaks;
    opt.ltrace_labels = ltraces;
    return opt;
}

std::vector<std::vector<std::string>> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::vector<std::string>> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        std::vector<std::string> groups;
        for (size_t g = 1; g < it->size(); g++) groups.push_back((*it)[g].str());
        out.push_back(groups);
    }
    return out;
}

// One cell; calls at 10, 20 and 30 s, each handing over every 7 s: new-call
// tests at 10, 20, 30 and handover tests at 17, 24, 31 (first call) and 27,
// 34 (second call), with 1, 2 or 3 calls in the cell. The UMTS test passes
// its "num2" trace point once per decision, the TARQ test its "distance"
// breakpoint once per call in the cell; each network type runs only its
// own test, and writes only its own names.
TEST(DualScenario, NetworkTypeChoosesTheTestAndTheNames) {
    const std::vector<double> decisions = {10, 17, 20, 24, 27, 30, 31, 34};
    const std::vector<double> per_call = {10, 17, 20, 20, 24, 24, 27, 27, 30, 30, 30, 31, 31, 31, 34, 34, 34};
    for (int type_net : {0, 1, 2, -1}) {
        const tarq_test::Run r = run(tiny, {"net.queue.Handover Time=constant (7)", type_set(type_net)}, {},
                                     debugger({"num2", "distance"}, {}));
        const std::string what = "Type_net " + std::to_string(type_net);
        ASSERT_EQ(r.results.status, cellsim::RunStatus::Completed) << what;
        EXPECT_EQ(r.results.process_errors, 0) << what;
        const bool umts = type_net == 0;
        EXPECT_EQ(hits(r.results, "num2"), umts ? decisions : std::vector<double>{}) << what;
        EXPECT_EQ(hits(r.results, "distance"), umts ? std::vector<double>{} : per_call) << what;
        // Three admitted calls (2 each), five admitted handovers (2 each).
        expect_queue_scalars(r.results, umts ? umts_names : tarq_names, {6, 0, 6, 0, 10, 0, 0, nan, 0, 0, 0}, what);
    }
}

// n calls all admitted, no handover before the end: newcall_total 2n, the
// drop ratios 0, the 0/0 ratios NaN, under either type's names.
TEST(DualScenario, AdmittedCallsWithoutHandover) {
    for (int type_net : {0, 1}) {
        const tarq_test::Run r = run(tiny, {type_set(type_net)});
        expect_queue_scalars(r.results, type_net == 0 ? umts_names : tarq_names, {6, 0, 6, 0, 0, 0, 0, nan, 0, nan, 0},
                             "Type_net " + std::to_string(type_net));
    }
}

// The exact console of a run with one call (frozen: users compare it), the
// two random numbers of the call replaced by U and S.
TEST(DualScenario, ConsoleOfATinyRun) {
    const tarq_test::Run r = run(tiny, {"simulation.duration=15"});
    const std::string console = std::regex_replace(
        std::regex_replace(r.console, std::regex("serv\\) \\d\\.\\d{6}e[+-]\\d\\d\n"), "serv) U\n"),
        std::regex("dist=\\d\\.\\d{6}e[+-]\\d\\d\n"), "dist=S\n");
    EXPECT_EQ(console,
              "source_init_begin1mean[10.000000]source_init_end"
              "source_generate"
              "service outcome(serv) U\n"
              "dist=S\n"
              "source_generate"
              " dring_velmor\n"
              "queue.dring=0\n"
              " put_paket function \n"
              "call_remain: 1000, nht: 5000\n"
              "2[constant (10)]str1[constant], mean[10], str2[]source_statesource_stop");
}

// The handover's console lines: the timer's code is 0 for a handover armed
// when the call arrived (stream interrupt) and 1 for one armed by a
// handover (procedure interrupt); the packet handle is printed as up to
// eight hexadecimal digits, the same for both moves of the one call.
TEST(DualScenario, HandoverConsoleLines) {
    const tarq_test::Run r = run(tiny, {"simulation.duration=25", "net.queue.Handover Time=constant (7)"});
    const auto moves = matches(r.console,
                               "process_handover\nqueue=0,\t code=(\\d), pkid=(\\d+)\n search_packet"
                               "cell:0 dir:[0-5] \\(cc:0 cl:0\\) -> \\(nc:0 nl:0\\) newcell:0\n"
                               "queue=0,\t pkptr=([0-9a-f]+) pkid=(\\d+)\n"
                               " put_paket function \ncall_remain: (\\d+), nht: 7\n");
    ASSERT_EQ(moves.size(), 2u) << r.console;
    EXPECT_EQ(moves[0][0], "0");
    EXPECT_EQ(moves[1][0], "1");
    for (const auto& m : moves) {
        EXPECT_EQ(m[1], m[3]);       // the record's id is the packet's
        EXPECT_LE(m[2].size(), 8u);  // the handle's low 32 bits
        EXPECT_NE(std::stoul(m[2], nullptr, 16), 0u);
    }
    EXPECT_EQ(moves[0][2], moves[1][2]);
    EXPECT_EQ(moves[0][4], "993");  // 1000 - 7 left when the first handover fires
    EXPECT_EQ(moves[1][4], "986");
}

// The system matrix of a one-call cell, as the inversion's trace prints
// it, shows the gain the test took from the call's "distance": the drawn
// distance for the new call, 1000 after the handover. Under UMTS the entry
// is the gain, under TARQ the gain over the call's target.
TEST(DualScenario, HandoverSetsTheDistanceTo1000) {
    for (int type_net : {0, 1}) {
        const tarq_test::Run r = run(
            tiny, {"simulation.duration=19", "net.queue.Handover Time=constant (7)", type_set(type_net)}, {},
            debugger({}, {"inva"}));
        const std::string what = "Type_net " + std::to_string(type_net);
        const auto entries = matches(r.console, "row=1 \n  the adress of a= [0-9a-f]+\n a =\\[([^\t]+)\t\n\\]");
        const auto drawn = matches(r.console, "service outcome\\(serv\\) ([^\n]+)\ndist=([^\n]+)\n");
        ASSERT_EQ(entries.size(), 2u) << what << r.console;
        ASSERT_EQ(drawn.size(), 1u) << what;
        const double u = std::stod(drawn[0][0]);
        const double s = std::stod(drawn[0][1]);
        const double gamma = u > 3.0 ? 0.0203125 : 0.0546875;
        const double scale = type_net == 0 ? 1.0 : 1.0 / gamma;
        EXPECT_NEAR(std::stod(entries[0][0]), std::pow(s, -4.0) * scale, std::pow(s, -4.0) * scale * 1e-5) << what;
        const float gain1000 = (float)std::pow(1000.0, -4.0);
        const float at1000 = type_net == 0 ? gain1000 : (float)((double)gain1000 / (double)(float)gamma);
        char want[32];
        std::snprintf(want, sizeof want, "%e", (double)at1000);
        EXPECT_EQ(entries[1][0], want) << what;
    }
}

// The probe model in place of the cell controller records the fields of
// every call it receives, in order.
cellsim::Scenario with_probe(const std::string& script, const std::vector<std::string>& sets) {
    cellsim::Scenario sc = cellsim::load_scenario(tiny);
    for (const std::string& s : sets) cellsim::apply_override(sc, s);
    sc.sim.libraries.push_back("core_testmodel");
    sc.sim.model_dirs.push_back(CELLSIM_TEST_PLUGIN_DIR);
    cellsim::Module& q = tarq_test::module(sc, "queue");
    q.process = "core_probe";
    q.attributes.push_back(cellsim::Attribute{"script", script, {}});
    return sc;
}

std::vector<double> recorded(const cellsim::RunResults& r, const std::string& name) {
    std::vector<double> v;
    for (const auto& s : scalars(r, "net.queue"))
        if (s.name == name) v.push_back(s.value);
    return v;
}

// The dual-mode source: service 1 when its draw on [0, 10) exceeds 3.0 (so
// draws in (3, 4] differ from the first library's), and a distance in
// [10, 1000) that is a single-precision value, printed before rounding.
TEST(DualScenario, SourceServiceThresholdAndSinglePrecisionDistance) {
    const cellsim::Scenario sc = with_probe(
        "strm 0: get 0, getd distance, geti service, destroy",
        {"simulation.duration=400", "net.source.Call Interarrival Time=exponential (1)"});
    testing::internal::CaptureStdout();
    const cellsim::RunResults r = cellsim::run_simulation(sc, cellsim::RunOptions{});
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.status, cellsim::RunStatus::Completed);
    const auto printed = matches(console, "service outcome\\(serv\\) ([^\n]+)\ndist=([^\n]+)\n");
    const std::vector<double> distance = recorded(r, "getd distance");
    const std::vector<double> service = recorded(r, "geti service");
    ASSERT_GT(distance.size(), 300u);
    ASSERT_EQ(service.size(), distance.size());
    ASSERT_GE(printed.size(), distance.size());  // a last call may still be on its way
    int between_3_and_4 = 0;
    for (size_t i = 0; i < distance.size(); i++) {
        const double u = std::stod(printed[i][0]);
        const double s = std::stod(printed[i][1]);
        EXPECT_GE(distance[i], 10.0) << i;
        EXPECT_LT(distance[i], 1000.0) << i;
        EXPECT_EQ(distance[i], (double)(float)distance[i]) << i;
        EXPECT_NEAR(distance[i], s, s * 1e-6) << i;
        EXPECT_EQ(service[i], u > 3.0 ? 1.0 : 0.0) << "draw " << u;
        if (u > 3.0 && u <= 4.0) between_3_and_4++;
    }
    EXPECT_GT(between_3_and_4, 10);
}

// An unformatted call draws and prints its service but has no distance.
TEST(DualScenario, UnformattedCallsPrintNoDistance) {
    const cellsim::Scenario sc = with_probe("strm 0: get 0, destroy", {"net.source.Packet Format=NONE"});
    testing::internal::CaptureStdout();
    const cellsim::RunResults r = cellsim::run_simulation(sc, cellsim::RunOptions{});
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.status, cellsim::RunStatus::Completed);
    EXPECT_EQ(matches(console, "service outcome\\(serv\\) \\d\\.\\d{6}e[+-]\\d\\d\n").size(), 3u) << console;
    EXPECT_EQ(console.find("dist="), std::string::npos);
}

// A subqueue that holds one packet refuses the second and third calls: the
// refused packets are destroyed once and never touched again, under either
// test; and handovers into full cells of a busy 2 x 2 grid raise no error.
TEST(DualScenario, RefusedInsertions) {
    auto one_per_cell = [](cellsim::Scenario& sc) { tarq_test::module(sc, "queue").subqueue_capacity = 1; };
    for (int type_net : {0, 1}) {
        const std::string what = "Type_net " + std::to_string(type_net);
        const tarq_test::Run r = run(tiny, {type_set(type_net)}, one_per_cell);
        EXPECT_EQ(r.results.status, cellsim::RunStatus::Completed) << what;
        EXPECT_TRUE(tarq_test::messages(r.results, "error").empty()) << what;
        expect_queue_scalars(r.results, type_net == 0 ? umts_names : tarq_names, {6, 0, 6, 0, 0, 0, 0, nan, 0, nan, 0},
                             what);
        EXPECT_EQ(r.results.packets_created, 3u) << what;
        EXPECT_EQ(r.results.packets_destroyed, 2u) << what;

        const tarq_test::Run h = run(
            busy,
            {type_set(type_net), "simulation.duration=60", "net.source.Call Interarrival Time=constant (1)",
             "net.queue.Handover Time=constant (3)"},
            one_per_cell);
        EXPECT_EQ(h.results.status, cellsim::RunStatus::Completed) << what;
        EXPECT_TRUE(tarq_test::messages(h.results, "error").empty()) << what;
        EXPECT_EQ(h.results.process_errors, 0) << what;
        EXPECT_LE(h.results.packets_created - h.results.packets_destroyed, 4u) << what;
        const auto& names = type_net == 0 ? umts_names : tarq_names;
        EXPECT_GT(*scalar(h.results, "net.queue", names[4]), 0.0) << what;
    }
}

// A run is fixed by its scenario and seed, the neighbour choice and the
// console's packet handles included, byte for byte; the busy fixture drops
// new calls and handovers under both types.
TEST(DualScenario, SameSeedSameRun) {
    for (int type_net : {0, 1}) {
        const std::string what = "Type_net " + std::to_string(type_net);
        const tarq_test::Run a = run(busy, {type_set(type_net)});
        const tarq_test::Run b = run(busy, {type_set(type_net)});
        const tarq_test::Run c = run(busy, {type_set(type_net), "simulation.seed=4"});
        ASSERT_EQ(a.results.status, cellsim::RunStatus::Completed) << what;
        EXPECT_EQ(a.console, b.console) << what;
        EXPECT_NE(a.console, c.console) << what;
        const auto sa = scalars(a.results, "net.queue"), sb = scalars(b.results, "net.queue");
        ASSERT_EQ(sa.size(), sb.size());
        for (size_t k = 0; k < sa.size(); k++)
            EXPECT_TRUE(tarq_test::same_value(sa[k].value, sb[k].value)) << sa[k].name;
        const auto& names = type_net == 0 ? umts_names : tarq_names;
        EXPECT_GT(*scalar(a.results, "net.queue", names[3]), 0.0) << what;  // newcall_drop
        EXPECT_GT(*scalar(a.results, "net.queue", names[5]), 0.0) << what;  // handover_drop
    }
}

// A run with every decision checked against the exact solver, and a run
// under the debugger (each decision also compared with the traced exact
// arithmetic), decide through the same routes as a plain run and give the
// same run, bit for bit, under both network types. The routes are counted
// by the plug-in's exported counters, on the very instance the kernel runs.
TEST(DualScenario, CheckedAndTracedRunsDecideAsPlainOnes) {
    using CountsFn = void (*)(long* out, int count);
    const std::string path = std::string(CELLSIM_PLUGIN_DIR) + "/" +
                             cellsim::plugin_file_name("UMTSandTARQ_subnet-scenario1");
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto counts = (CountsFn)dlsym(handle, "cellsim_admission_route_counts");
    ASSERT_NE(counts, nullptr) << dlerror();
    // memo, certified, exact, compared
    auto counted = [&](const std::vector<std::string>& sets, const cellsim::RunOptions& opt, long* d) {
        long before[4], after[4];
        counts(before, 4);
        tarq_test::Run r = run(busy, sets, {}, opt);
        counts(after, 4);
        for (int k = 0; k < 4; k++) d[k] = after[k] - before[k];
        return r;
    };
    for (int type_net : {0, 1}) {
        const std::string what = "Type_net " + std::to_string(type_net);
        std::vector<std::string> sets = {type_set(type_net), "simulation.duration=300"};
        if (type_net != 0) sets.push_back("net.queue.Alpha_OV_factor=2.0");
        cellsim::RunOptions checked_opt, traced_opt;
        checked_opt.check_decisions = true;
        traced_opt.break_labels = {"distance", "num2"};
        traced_opt.ltrace_labels = {"num2"};
        long plain_d[4], checked_d[4], traced_d[4];
        const tarq_test::Run plain = counted(sets, {}, plain_d);
        const tarq_test::Run checked = counted(sets, checked_opt, checked_d);
        const tarq_test::Run traced = counted(sets, traced_opt, traced_d);
        ASSERT_EQ(plain.results.status, cellsim::RunStatus::Completed) << what;
        for (const tarq_test::Run* other : {&checked, &traced}) {
            ASSERT_EQ(other->results.status, cellsim::RunStatus::Completed) << what;
            EXPECT_EQ(plain.results.events, other->results.events) << what;
            const auto a = scalars(plain.results, "net.queue"), b = scalars(other->results, "net.queue");
            ASSERT_EQ(a.size(), b.size()) << what;
            for (size_t k = 0; k < a.size(); k++)
                EXPECT_EQ(std::memcmp(&a[k].value, &b[k].value, sizeof(double)), 0) << what << ": " << a[k].name;
        }
        EXPECT_TRUE(plain.console == checked.console) << what;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(checked_d[k], plain_d[k]) << what << ", route " << k;
            EXPECT_EQ(traced_d[k], plain_d[k]) << what << ", route " << k;
        }
        EXPECT_GT(plain_d[1], 0) << what;
        EXPECT_EQ(plain_d[3], 0) << what;
        EXPECT_EQ(checked_d[3], checked_d[1]) << what << ": every certified answer is compared";
        EXPECT_EQ(traced_d[3], traced_d[1] + traced_d[2]) << what << ": every traced decision is compared";
        const auto& names = type_net == 0 ? umts_names : tarq_names;
        EXPECT_GT(*scalar(plain.results, "net.queue", names[3]), 0.0) << what;  // newcall_drop
        EXPECT_GT(*scalar(plain.results, "net.queue", names[5]), 0.0) << what;  // handover_drop
    }
    dlclose(handle);
}

// The two shipped dual-mode scenarios are one network under the two types:
// they differ in "UMTS(0) ou TARQ (1)" alone, and (shortened here) write
// their type's scalars over the same offered load.
TEST(DualScenario, ShippedScenarios) {
    const std::string dir = CELLSIM_SCENARIOS;
    cellsim::Scenario umts = cellsim::load_scenario(dir + "/umts.toml");
    cellsim::Scenario tarq = cellsim::load_scenario(dir + "/tarq-dual.toml");
    auto attributes = [](const cellsim::Scenario& sc) {
        std::map<std::string, std::string> out;
        for (const auto& n : sc.nodes)
            for (const auto& m : n.modules) {
                out[n.name + "." + m.name + " process"] = m.process;
                for (const auto& a : m.attributes)
                    out[n.name + "." + m.name + "." + a.name] = cellsim::value_to_string(a.value);
            }
        return out;
    };
    auto ua = attributes(umts), ta = attributes(tarq);
    const std::string type = "net.queue.UMTS(0) ou TARQ (1)";
    EXPECT_EQ(ua[type], "0");
    EXPECT_EQ(ta[type], "1");
    ua.erase(type);
    ta.erase(type);
    EXPECT_EQ(ua, ta);
    EXPECT_EQ(umts.sim.duration, tarq.sim.duration);
    EXPECT_EQ(umts.sim.seed, tarq.sim.seed);

    const struct {
        cellsim::Scenario* sc;
        const std::vector<std::string>* names;
    } runs[] = {{&umts, &umts_names}, {&tarq, &tarq_names}};
    for (const auto& c : runs) {
        cellsim::apply_override(*c.sc, "simulation.duration=600");
        testing::internal::CaptureStdout();
        const cellsim::RunResults r = cellsim::run_simulation(*c.sc, cellsim::RunOptions{});
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.status, cellsim::RunStatus::Completed) << c.sc->path;
        const auto got = scalars(r, "net.queue");
        ASSERT_EQ(got.size(), 11u) << c.sc->path;
        for (size_t k = 0; k < got.size(); k++) EXPECT_EQ(got[k].name, (*c.names)[k]);
        EXPECT_EQ(*scalar(r, "net.source", "Erlangs"), 93.75);
        EXPECT_GT(*scalar(r, "net.queue", (*c.names)[0]), 0.0);
    }
}

}  // namespace

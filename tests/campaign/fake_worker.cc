// A stand-in for `cellsim run` in the sweep tests: takes the same command
// line, writes a results file like it, and behaves as the run's "Handover
// Time" value says:
//   "fail"   writes an error result, a message on stderr, exits 1
//   "crash"  aborts (SIGABRT) before writing anything
//   "hang"   sleeps 60 s (for the time limit)
//   "slow"   sleeps 0.15 s first, then completes
//   "lingers" sleeps 1 s first, then completes
//   "vanish" exits 0 without writing its results file
//   other    completes at once
// Scalars: net.queue "m" = x + x/100 * z, with x the "Network Grid Size"
// (or the source's "Start Time", where x must leave the grid sizes' range
// of 1 to 16) and z a fixed function of the seed (about N(0, 1)); "newcall_drop" = x,
// and the kernel's "Input Stream 0.Packets Received (packets)" = 10.
// Every invocation appends "x|handover|seed" to $FAKE_WORKER_LOG.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "cellsim/results_db.h"
#include "common/splitmix64.h"

int main(int argc, char** argv) {
    std::string out, handover, scenario;
    uint64_t seed = 0;
    double x = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--console" && i + 1 < argc) ++i;
        else if (a == "--set" && i + 1 < argc) {
            std::string s = argv[++i];
            auto eq = s.find('=');
            std::string path = s.substr(0, eq), value = s.substr(eq + 1);
            if (path == "net.queue.Network Grid Size" || path == "net.source.Start Time")
                x = std::strtod(value.c_str(), nullptr);
            if (path == "net.queue.Handover Time") handover = value;
        } else if (a != "run" && a != "--quiet" && scenario.empty()) {
            scenario = a;
        }
    }
    if (const char* log = std::getenv("FAKE_WORKER_LOG")) {
        std::string line = std::to_string(static_cast<int64_t>(x)) + "|" + handover + "|" + std::to_string(seed) + "\n";
        int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (fd >= 0) {
            ssize_t w = write(fd, line.data(), line.size());
            (void)w;
            close(fd);
        }
    }
    if (handover == "crash") std::abort();
    if (handover == "vanish") return 0;
    if (handover == "hang") std::this_thread::sleep_for(std::chrono::seconds(60));
    if (handover == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (handover == "lingers") std::this_thread::sleep_for(std::chrono::seconds(1));

    // About N(0, 1): the sum of twelve uniforms from a splitmix64 stream.
    uint64_t state = seed;
    double z = -6;
    for (int k = 0; k < 12; ++k) {
        const uint64_t v = cellsim::splitmix64_next(state);
        z += static_cast<double>(v >> 11) / 9007199254740992.0;
    }

    cellsim::RunRecord rec;
    rec.scenario = scenario;
    rec.seed = seed;
    rec.status = handover == "fail" ? "error" : "completed";
    rec.complete = handover != "fail";
    rec.attrs = {{"command line", "fake_worker"}};
    cellsim::RunResults res;
    res.status = rec.complete ? cellsim::RunStatus::Completed : cellsim::RunStatus::Error;
    res.scalars = {{"net.queue", "m", x + x / 100 * z, false},
                   {"net.queue", "newcall_drop", x, false},
                   {"net.queue", "Input Stream 0.Packets Received (packets)", 10, true}};
    try {
        cellsim::ResultsDb db(out);
        db.write_run(rec, res);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fake_worker: %s\n", e.what());
        return 1;
    }
    if (handover == "fail") {
        std::fprintf(stderr, "fake_worker: simulation error: the model said no\n");
        return 1;
    }
    return 0;
}

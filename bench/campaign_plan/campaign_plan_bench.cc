// What planning a campaign costs per point: resolve_campaign checks every
// value of the axis and every point against the scenario. One axis of
// 1 000 to 32 000 values (--max N), the median of --reps plans each; the
// time per point stays flat when planning is linear in the number of
// points and grows with the axis when it is not. Run pinned to one core.
//
//   bench_campaign_plan [--reps N] [--max POINTS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "campaign/campaign_spec.h"

namespace fs = std::filesystem;

namespace {

const char* const scenario = R"TOML(
[simulation]
libraries = ["TARQ_subnet-scenario1"]
duration  = 35.0
seed      = 1

[packet_formats.call]
fields = { remain = "int", distance = "double", service = "int" }

[[node]]
name = "net"

[[node.module]]
name    = "source"
process = "TARQ_source"
attributes = { "Call Interarrival Time" = "constant (10)", "Call Duration" = "constant (${load * 100})", "Packet Format" = "call", "Start Time" = 0.0, "Stop Time" = -1.0, "number of cells" = 1 }

[[node.module]]
name      = "queue"
process   = "TARQ_queue"
subqueues = 256
attributes = { "Network Grid Size" = 1, "Handover Time" = "constant (5000)" }

[[stream]]
from = "net.source[0]"
to   = "net.queue[0]"

[campaign]
replications = 1
)TOML";

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    long max = 32000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--max") == 0 && i + 1 < argc) max = std::max(1000L, std::atol(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_campaign_plan [--reps N] [--max POINTS]\n");
            return 2;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("bench_campaign_plan_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::printf("%8s %12s %16s\n", "points", "median (s)", "per point (us)");
    for (long n = 1000; n <= max; n *= 2) {
        const fs::path file = dir / "plan.toml";
        std::ofstream(file) << scenario << "\n[campaign.vary]\nload = { from = 1, to = " << n << ", step = 1 }\n";
        cellsim::campaign::CampaignArgs args;
        args.scenario = file.string();
        std::vector<double> times;
        for (int r = 0; r < reps; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            const cellsim::campaign::CampaignSpec spec = cellsim::campaign::resolve_campaign(args);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            if (spec.params.empty() || spec.params.front().values.size() != static_cast<size_t>(n)) return 1;
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%8ld %12.3f %16.2f\n", n, median, 1e6 * median / n);
    }
    fs::remove_all(dir);
    return 0;
}

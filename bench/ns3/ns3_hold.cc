// The hold loop of bench/hold on ns-3's simulator core, for the ratio the
// benchmark script prints: K pending events, each one that runs schedules
// one more at an exponential distance of mean K (so about one event per
// unit of simulated time), through Simulator::Schedule and a member
// function call per event. One warm-up run, then repeated runs; prints
// the median and the best events per second per scheduler and K.
//
//   ns3_hold [events-per-run] [repetitions] [K ...]
// Built by bench/run-benchmarks.sh against Debian's libns3-dev.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ns3/core-module.h"

using namespace ns3;

namespace {

struct Hold {
    Ptr<ExponentialRandomVariable> gap;
    uint64_t left = 0;
    uint64_t done = 0;
    void Fire() {
        ++done;
        if (left == 0) return;
        --left;
        Simulator::Schedule(Seconds(gap->GetValue()), &Hold::Fire, this);
    }
};

double events_per_second(const std::string& scheduler, int k, uint64_t events) {
    ObjectFactory f;
    f.SetTypeId(scheduler);
    Simulator::SetScheduler(f);
    Hold h;
    h.gap = CreateObject<ExponentialRandomVariable>();
    h.gap->SetAttribute("Mean", DoubleValue(k));
    h.left = events > (uint64_t)k ? events - k : 0;
    for (int i = 0; i < k; i++) Simulator::Schedule(Seconds(h.gap->GetValue()), &Hold::Fire, &h);
    const auto t0 = std::chrono::steady_clock::now();
    Simulator::Run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Simulator::Destroy();
    return (double)h.done / wall;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t events = argc > 1 ? (uint64_t)std::atof(argv[1]) : 2000000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<int> ks{10, 1000, 100000};
    if (argc > 3) ks.clear();
    for (int i = 3; i < argc; i++) ks.push_back(std::atoi(argv[i]));
    RngSeedManager::SetSeed(1);
    std::printf("%10s %-22s %16s %16s\n", "K", "scheduler", "events/s median", "events/s best");
    for (int k : ks)
        for (const char* s : {"ns3::MapScheduler", "ns3::HeapScheduler", "ns3::CalendarScheduler"}) {
            events_per_second(s, k, events);  // warm-up
            std::vector<double> rates;
            for (int i = 0; i < reps; i++) rates.push_back(events_per_second(s, k, events));
            std::sort(rates.begin(), rates.end());
            std::printf("%10d %-22s %16.3e %16.3e\n", k, s, rates[rates.size() / 2], rates.back());
            std::fflush(stdout);
        }
    return 0;
}

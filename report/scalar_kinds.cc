#include "report/scalar_kinds.h"

#include <iterator>
#include <set>
#include <string>

#include "analysis/derived_metrics.h"
#include "cellctl/queue_stat_names.h"
#include "dualmode/dual_network_types.h"

namespace cellsim::report {

namespace {

constexpr const char* window_suffix = " (window)";

bool strip(std::string& s, const std::string& tail) {
    if (s.size() < tail.size() || s.compare(s.size() - tail.size(), tail.size(), tail) != 0) return false;
    s.erase(s.size() - tail.size());
    return true;
}

// The controller's counters and end-of-run scalars built on NT or HT (the
// user guide's statistics table), by their single-mode names and the
// dual-mode names less "(UMTS)" / "(TARQ)".
const std::set<std::string> counting_twice = {
    "newcall_total",
    "handover_total",
    "accepted users",
    "total_handover",
    "blockage",
    "handoverdrop_active rate",
    "(handover drop/handover_total) rate",
    "(newcall drop/newcall total) rate",
    "drop/newcall_total",
    "drop/newcall_total rate",
    "hand_drop/existed user rate",
};

// The controller's end-of-run scalars, all over the whole run, built on its
// counters; with the counters' windowed copies beside them
// ("newcall_drop (window)", ...), they are the whole-run side of those. By
// the models' own names, the dual-mode ones less "(UMTS)" / "(TARQ)".
const std::set<std::string> controller_scalars = [] {
    std::set<std::string> names(std::begin(tarq_queue_stat_names), std::end(tarq_queue_stat_names));
    for (const DualNetworkType& type : dual_network_types)
        for (int k = 0; k < dual_stat_count; ++k) {
            std::string name = type.stat_names[k];
            strip(name, std::string("(") + type.name + ")");
            names.insert(name);
        }
    return names;
}();
const char* const controller_counters[] = {"newcall_total", "newcall_drop", "handover_total", "handover_drop"};

// The source's offered load per cell, computed from its attributes.
const std::set<std::string> inputs = {"Erlangs"};

}  // namespace

bool is_counter_window(const std::string& name) {
    for (const char* counter : controller_counters)
        if (name == counter + std::string(window_suffix)) return true;
    return false;
}

std::string ScalarKind::text() const {
    std::string s;
    auto add = [&](const char* part) { s += (s.empty() ? "" : "; ") + std::string(part); };
    if (whole_run) add("whole run, warm-up included");
    if (constant) add("the same in every replication (an input, not a measurement)");
    if (counts_twice) add("counts an admitted call twice");
    return s;
}

std::string ScalarKind::short_text() const {
    std::string s;
    auto add = [&](const char* part) { s += (s.empty() ? "" : ", ") + std::string(part); };
    if (whole_run) add("whole run");
    if (constant) add("input");
    if (counts_twice) add("counts twice");
    return s;
}

std::map<std::pair<std::string, std::string>, ScalarKind> scalar_kinds(
    const std::vector<campaign::PointMetric>& metrics) {
    std::set<std::pair<std::string, std::string>> names;
    for (const campaign::PointMetric& m : metrics) names.insert({m.module, m.name});
    std::map<std::pair<std::string, std::string>, ScalarKind> kinds;
    std::map<std::pair<std::string, std::string>, std::pair<bool, bool>> spread;  // (some point has >= 2, all equal)
    for (const campaign::PointMetric& m : metrics) {
        auto& s = spread.try_emplace({m.module, m.name}, false, true).first->second;
        if (m.values.size() < 2) continue;
        s.first = true;
        for (double v : m.values)
            if (!(v == m.values.front())) s.second = false;
    }
    for (const auto& key : names) {
        ScalarKind k;
        if (key.first != analysis::derived_module) {
            std::string base = key.second;
            const bool windowed = strip(base, window_suffix);
            k.whole_run = !windowed && names.count({key.first, key.second + window_suffix});
            if (!strip(base, "(UMTS)")) strip(base, "(TARQ)");
            if (!windowed && controller_scalars.count(base))
                for (const char* counter : controller_counters)
                    k.whole_run = k.whole_run || names.count({key.first, counter + std::string(window_suffix)});
            k.counts_twice = counting_twice.count(base) > 0;
            const auto& s = spread.at(key);
            k.constant = inputs.count(base) > 0 || (s.first && s.second);
        }
        kinds[key] = k;
    }
    return kinds;
}

}  // namespace cellsim::report

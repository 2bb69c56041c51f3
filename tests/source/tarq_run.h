// Running a TARQ scenario fixture in a test: the kernel's results and the
// models' console (their printf output, captured from standard output).
#ifndef CELLSIM_TESTS_TARQ_RUN_H
#define CELLSIM_TESTS_TARQ_RUN_H

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cellsim/scenario.h"
#include "cellsim/simulation.h"

namespace tarq_test {

struct Run {
    cellsim::RunResults results;
    std::string console;
};

inline std::string fixture(const std::string& name) { return std::string(CELLSIM_TEST_FIXTURES) + "/" + name; }

// Loads the fixture, applies the --set assignments, then `edit`, and runs it.
inline Run run(const std::string& file, const std::vector<std::string>& sets = {},
               const std::function<void(cellsim::Scenario&)>& edit = {},
               const cellsim::RunOptions& opt = cellsim::RunOptions{}) {
    cellsim::Scenario sc = cellsim::load_scenario(file);
    for (const std::string& s : sets) cellsim::apply_override(sc, s);
    if (edit) edit(sc);
    Run r;
    testing::internal::CaptureStdout();
    r.results = cellsim::run_simulation(sc, opt);
    r.console = testing::internal::GetCapturedStdout();
    return r;
}

inline cellsim::Module& module(cellsim::Scenario& sc, const std::string& name) {
    for (cellsim::Node& n : sc.nodes)
        for (cellsim::Module& m : n.modules)
            if (m.name == name) return m;
    throw std::runtime_error("no module " + name);
}

// The model scalars of one module, in the order written.
inline std::vector<cellsim::ScalarRecord> scalars(const cellsim::RunResults& r, const std::string& module) {
    std::vector<cellsim::ScalarRecord> out;
    for (const auto& s : r.scalars)
        if (s.module == module && !s.kernel) out.push_back(s);
    return out;
}

inline std::optional<double> scalar(const cellsim::RunResults& r, const std::string& module, const std::string& name) {
    for (const auto& s : scalars(r, module))
        if (s.name == name) return s.value;
    return std::nullopt;
}

inline const cellsim::StatisticRecord* statistic(const cellsim::RunResults& r, const std::string& module,
                                                 const std::string& name) {
    for (const auto& s : r.statistics)
        if (s.module == module && s.name == name) return &s;
    return nullptr;
}

inline std::vector<cellsim::MessageRecord> messages(const cellsim::RunResults& r, const std::string& kind) {
    std::vector<cellsim::MessageRecord> out;
    for (const auto& m : r.messages)
        if (m.kind == kind) out.push_back(m);
    return out;
}

// Equal, or both NaN.
inline bool same_value(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The cell controller's eleven end-of-run scalars, in writing order.
inline const std::vector<std::string>& queue_stat_names() {
    static const std::vector<std::string> names = {
        "accepted users",
        "total_drop",
        "newcall_total",
        "newcall_drop",
        "total_handover",
        "handover_drop",
        "blockage",
        "handover_drop rate",
        "handoverdrop_active rate",
        "(handover drop/handover_total) rate",
        "(newcall drop/newcall total) rate",
    };
    return names;
}

}  // namespace tarq_test

#endif

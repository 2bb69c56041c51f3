// How the campaign page reads a campaign's parameters and scalars: which
// parameter is x, which are categories (text values, the dual-mode network
// switch by its names), the units the runs show, how a choice is matched
// or refused; and which model scalars are set aside as whole-run counts,
// inputs or double counts.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/campaign_axes.h"
#include "report/scalar_kinds.h"

namespace {

using cellsim::campaign::CampaignTable;
using cellsim::campaign::ParamPoint;
using cellsim::campaign::PointMetric;
using cellsim::report::AxisChoice;
using cellsim::report::ParamAxis;
using cellsim::report::ScalarKind;

// A campaign of one run per point: `params` are the paths, `points` the
// values at each point, and the source's "Erlangs" of each run.
CampaignTable table(const std::vector<std::string>& params, const std::vector<std::vector<std::string>>& points,
                    const std::vector<double>& erlangs = {}) {
    CampaignTable t;
    t.param_names = params;
    for (size_t p = 0; p < points.size(); ++p) {
        ParamPoint point;
        for (size_t i = 0; i < params.size(); ++i) point.push_back({params[i], points[p][i]});
        t.points.push_back(point);
        cellsim::campaign::StoredRun run;
        run.run_id = (int64_t)p + 1;
        run.replication = 0;
        run.complete = true;
        t.runs.push_back(run);
        t.point_of_run.push_back(p);
        if (p < erlangs.size()) t.scalars.push_back({run.run_id, "net.source", "Erlangs", erlangs[p], false, false});
    }
    return t;
}

TEST(CampaignAxes, KindsUnitsAndNamesOfParameters) {
    const CampaignTable t = table({"net.queue.UMTS(0) ou TARQ (1)", "load", "simulation.duration",
                                   "net.queue.Alpha_OV_factor", "net.queue.Handover Time"},
                                  {{"0", "56.25", "3600", "0.5", "exponential (300)"},
                                   {"1", "75", "7200", "1", "constant (600)"},
                                   {"2", "93.75", "7200", "1", "exponential (300)"}},
                                  {56.25, 75, 93.75});
    const std::vector<ParamAxis> axes = cellsim::report::parameter_axes(t, {});
    ASSERT_EQ(axes.size(), 5u);
    struct Expected {
        const char* short_name;
        bool categorical;
        const char* title;
    };
    const Expected expected[] = {
        {"UMTS(0) ou TARQ (1)", true, "UMTS(0) ou TARQ (1)"},  // a switch, whatever its numbers
        {"load", false, "load (Erl)"},                         // the source's "Erlangs" at every point
        {"duration", false, "duration (s)"},
        {"Alpha_OV_factor", false, "Alpha_OV_factor"},
        {"Handover Time", true, "Handover Time"},  // text values
    };
    for (size_t i = 0; i < axes.size(); ++i) {
        SCOPED_TRACE(axes[i].name);
        EXPECT_EQ(axes[i].short_name, expected[i].short_name);
        EXPECT_EQ(axes[i].categorical, expected[i].categorical);
        EXPECT_EQ(axes[i].title(), expected[i].title);
    }
    // The controller's type rule: 0 is UMTS, every other value TARQ.
    EXPECT_EQ(axes[0].value_text("0"), "UMTS");
    EXPECT_EQ(axes[0].value_text("1"), "TARQ");
    EXPECT_EQ(axes[0].value_text("2"), "TARQ");
    EXPECT_EQ(axes[3].value_text("0.5"), "0.5");
    EXPECT_EQ(cellsim::report::series_label(axes, {0, 3}, t, 0), "UMTS, Alpha_OV_factor=0.5");
    EXPECT_EQ(cellsim::report::series_label(axes, {3}, t, 1), "1");
    // A value off the "Erlangs" at one point is no load in Erlangs.
    const CampaignTable off = table({"load"}, {{"56.25"}, {"75"}}, {56.25, 80});
    EXPECT_EQ(cellsim::report::parameter_axes(off, {})[0].unit, "");
}

TEST(CampaignAxes, ChoiceOfXAndGroup) {
    // The switch first, a parameter of one value, then two numeric ones.
    const CampaignTable t = table(
        {"net.queue.UMTS(0) ou TARQ (1)", "simulation.seed", "net.queue.Alpha_OV_factor", "a.b.Alpha_OV_factor"},
        {{"0", "1", "0.5", "1"}, {"1", "1", "1", "2"}});
    const std::vector<ParamAxis> axes = cellsim::report::parameter_axes(t, {});
    struct Case {
        const char* x;
        const char* group;
        int want_x;
        std::vector<size_t> want_series;
    };
    const Case cases[] = {
        {"", "", 2, {0, 1, 3}},                                              // the first numeric one that varies
        {"UMTS(0) ou TARQ (1)", "", 0, {1, 2, 3}},                           // by its last part
        {"net.queue.Alpha_OV_factor", "a.b.Alpha_OV_factor", 2, {3, 0, 1}},  // the group first
        {"", "net.queue.Alpha_OV_factor", 3, {2, 0, 1}},                     // x: the next numeric one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.x) + " / " + c.group);
        const AxisChoice choice = cellsim::report::choose_axes(axes, c.x, c.group);
        EXPECT_EQ(choice.x, c.want_x);
        EXPECT_EQ(choice.series, c.want_series);
    }
    struct Refused {
        const char* x;
        const char* group;
        const char* message;
    };
    const Refused refused[] = {
        {"Alpha", "",
         "--x 'Alpha': the campaign has no such parameter (parameters: 'net.queue.UMTS(0) ou TARQ (1)', "
         "'simulation.seed', 'net.queue.Alpha_OV_factor', 'a.b.Alpha_OV_factor')"},
        {"Alpha_OV_factor", "", "--x 'Alpha_OV_factor': more than one parameter ends in that name; give its path"},
        {"seed", "simulation.seed", "--group 'simulation.seed': it is the x axis already"},
        {"", "nothing", "--group 'nothing': the campaign has no such parameter"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        try {
            cellsim::report::choose_axes(axes, r.x, r.group);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

PointMetric metric(const std::string& module, const std::string& name, size_t point, std::vector<double> values) {
    PointMetric m;
    m.point = point;
    m.module = module;
    m.name = name;
    m.values = std::move(values);
    return m;
}

TEST(ScalarKinds, WholeRunInputsAndDoubleCountsAreToldApart) {
    struct Case {
        std::vector<PointMetric> metrics;  // the campaign's; the first is judged
        bool whole_run, constant, counts_twice;
    };
    const std::vector<Case> cases = {
        // Beside its windowed copy, a plain count covers the warm-up too.
        {{metric("net.queue", "newcall_drop", 0, {3, 5}), metric("net.queue", "newcall_drop (window)", 0, {1, 2})},
         true,
         false,
         false},
        // A dual-mode name beside the counter's windowed copy.
        {{metric("net.queue", "newcall_drop(UMTS)", 0, {3, 5}),
          metric("net.queue", "handover_drop (window)", 0, {1, 2})},
         true,
         false,
         false},
        {{metric("net.queue", "newcall_drop(UMTS)", 0, {3, 5})}, false, false, false},
        {{metric("net.queue", "newcall_total (window)", 0, {30, 50})}, false, false, true},
        {{metric("net.queue", "drop/newcall_total rate(TARQ)", 0, {1, 2})}, false, false, true},
        {{metric("net.queue", "(newcall drop/newcall total) rate", 0, {0.1, 0.2})}, false, false, true},
        {{metric("net.queue", "hand_drop/drop_total rate(TARQ)", 0, {1, 2})}, false, false, false},
        {{metric("net.queue", "total_handover", 0, {1, 2}), metric("net.queue", "newcall_total (window)", 0, {1, 2})},
         true,
         false,
         true},
        // The source's load, whatever its values; any scalar the same in every replication of every point.
        {{metric("net.source", "Erlangs", 0, {62.5})}, false, true, false},
        {{metric("m", "setting", 0, {3, 3}), metric("m", "setting", 1, {4, 4})}, false, true, false},
        {{metric("m", "setting", 0, {3, 3}), metric("m", "setting", 1, {4, 5})}, false, false, false},
        {{metric("m", "one run each", 0, {3}), metric("m", "one run each", 1, {3})}, false, false, false},
        // What the scenario declares is a measurement.
        {{metric("metrics", "newcall_total", 0, {2, 2}), metric("metrics", "newcall_total (window)", 0, {1, 1})},
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        const PointMetric& m = c.metrics.front();
        SCOPED_TRACE(m.module + ":" + m.name);
        const ScalarKind k = cellsim::report::scalar_kinds(c.metrics).at({m.module, m.name});
        EXPECT_EQ(k.whole_run, c.whole_run);
        EXPECT_EQ(k.constant, c.constant);
        EXPECT_EQ(k.counts_twice, c.counts_twice);
        EXPECT_EQ(k.measured(), !c.whole_run && !c.constant && !c.counts_twice);
        EXPECT_EQ(k.text().empty(), k.measured());
    }
    // The controller counters' windowed copies are charted though the kernel writes them; its own are not.
    for (const char* name : {"newcall_drop (window)", "handover_drop (window)", "newcall_total (window)"})
        EXPECT_TRUE(cellsim::report::is_counter_window(name)) << name;
    for (const char* name :
         {"newcall_drop", "Input Stream 0.Packets Received (packets) (window)", "total_drop (window)"})
        EXPECT_FALSE(cellsim::report::is_counter_window(name)) << name;
}

}  // namespace

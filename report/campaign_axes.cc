/*
 * Works out how the varied parameters of a campaign are drawn and labelled. parameter_axes
 * describes each parameter from its values at the points, inferring a unit by comparing them with
 * what the runs and the theory inputs report. choose_axes then splits those descriptions into one
 * x axis and the remaining series parameters, resolving the user's texts through find_parameter.
 * The resulting indices refer to positions in the same axes vector, so it must not be reordered
 * between choosing and labelling.
 */
#include "report/campaign_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

#include <fmt/core.h>

#include "theory/switch_names.h"

namespace cellsim::report {

namespace {

// The whole text must be consumed: "12" is a number, "12s" and "" are not. strtod also takes "inf"
// and "nan"; close() later refuses those.
bool number(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

std::string last_part(const std::string& path) {
    // Attribute names may hold dots of their own only after the module path
    // (node.module.attribute); a named parameter has no dot.
    size_t dots = 0, at = std::string::npos;
    // Cuts after the second dot, so "node.module.a.b" gives "a.b" and a path with fewer dots stays
    // whole. The simulation settings have only one dot, hence their own rule below:
    // "simulation.warmup" gives "warmup".
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == '.' && ++dots == 2) at = i;
    if (path.rfind("simulation.", 0) == 0) return path.substr(11);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The tolerance is 1 % of b, the reference: 10.05 is close to 10, 10.2 is not. With b at 0 only an
// exact 0 passes.
bool close(double a, double b) {
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= 0.01 * std::fabs(b);
}

// Whether the parameter's value equals `of(point)` at every point that has both.
template <class F>
bool equals_everywhere(const campaign::CampaignTable& t, const std::string& name, F of) {
    // Stays false when no point could be compared, so missing reference values never count as
    // agreement and no unit is claimed from them.
    bool any = false;
    for (size_t p = 0; p < t.points.size(); ++p) {
        double v;
        if (!number(t.param(p, name), v)) return false;
        const double w = of(p);
        if (std::isnan(w)) continue;
        if (!close(v, w)) return false;
        any = true;
    }
    return any;
}

}  // namespace

std::string ParamAxis::title() const { return unit.empty() ? short_name : short_name + " (" + unit + ")"; }

std::string ParamAxis::value_text(const std::string& value) const {
    const std::string named = theory::switch_value_name(name, value);
    return named.empty() ? value : named;
}

std::vector<ParamAxis> parameter_axes(const campaign::CampaignTable& t,
                                      const std::vector<std::optional<ScenarioTheory>>& of_point) {
    // The source's "Erlangs" per point (its mean over the point's runs).
    std::map<size_t, std::pair<double, int>> erlangs;
    // Scalars carry only a run id; this leads from it to the point whose mean they enter.
    std::map<int64_t, size_t> point_of;
    for (size_t i = 0; i < t.runs.size(); ++i) point_of[t.runs[i].run_id] = t.point_of_run[i];
    for (const campaign::StoredScalar& s : t.scalars)
        if (!s.kernel && !s.derived && s.name == "Erlangs") {
            auto& e = erlangs[point_of[s.run_id]];
            e.first += s.value;
            e.second++;
        }
    auto erlangs_at = [&](size_t p) {
        const auto e = erlangs.find(p);
        // NAN marks a point without the scalar; equals_everywhere passes over it instead of
        // failing.
        return e == erlangs.end() ? NAN : e->second.first / e->second.second;
    };
    auto theory_at = [&](size_t p, bool stay) {
        // of_point may be empty or shorter than the points, and a point may have no theory; each
        // case reads as NAN, "nothing to compare".
        if (p >= of_point.size() || !of_point[p]) return (double)NAN;
        const ScenarioTheory& th = *of_point[p];
        return stay ? (th.handovers ? th.stay.value : NAN) : th.call.value;
    };
    std::vector<ParamAxis> axes;
    for (const std::string& name : t.param_names) {
        ParamAxis a;
        a.name = name;
        a.short_name = last_part(name);
        // The count includes the parameter itself, so above 1 means another one shares the short
        // name. "a.b.load" and "c.d.load" then both keep their full paths.
        const size_t same = std::count_if(t.param_names.begin(), t.param_names.end(),
                                          [&](const std::string& n) { return last_part(n) == a.short_name; });
        if (same > 1) a.short_name = name;
        bool numeric = true;
        std::set<std::string> values;
        for (size_t p = 0; p < t.points.size(); ++p) {
            double v;
            numeric = numeric && number(t.param(p, name), v);
            // Values are told apart as text, so "1" and "1.0" count as two.
            values.insert(t.param(p, name));
        }
        a.values = values.size();
        // A switch holds numbers in the table, yet they are codes without a scale, so it is
        // categorical even when every value parses.
        a.categorical = !numeric || theory::is_switch_attribute(name);
        if (!a.categorical) {
            static const char* const time_settings[] = {"simulation.duration", "simulation.warmup",
                                                        "simulation.series_interval"};
            const bool time_setting = std::find(std::begin(time_settings), std::end(time_settings), name) !=
                                          std::end(time_settings) ||
                                      a.short_name == "Start Time" || a.short_name == "Stop Time";
            // The load test comes first, so a parameter that matches both the Erlangs and a
            // duration is given "Erl".
            if (equals_everywhere(t, name, erlangs_at)) a.unit = "Erl";
            else if (time_setting || equals_everywhere(t, name, [&](size_t p) { return theory_at(p, false); }) ||
                     equals_everywhere(t, name, [&](size_t p) { return theory_at(p, true); }))
                a.unit = "s";
        }
        axes.push_back(a);
    }
    return axes;
}

// An exact path wins before last parts are looked at, so a full path resolves even when several
// parameters share its ending.
size_t find_parameter(const std::vector<ParamAxis>& axes, const std::string& text, const std::string& option) {
    for (size_t i = 0; i < axes.size(); ++i)
        if (axes[i].name == text) return i;
    size_t found = axes.size(), count = 0;
    // found keeps the latest match and is used only when count ends at 1; otherwise count selects
    // the error text.
    for (size_t i = 0; i < axes.size(); ++i)
        if (last_part(axes[i].name) == text) found = i, ++count;
    if (count == 1) return found;
    std::string names;
    for (const ParamAxis& a : axes) names += (names.empty() ? "'" : ", '") + a.name + "'";
    if (axes.empty()) throw std::runtime_error(fmt::format("{} '{}': the campaign varies no parameter", option, text));
    throw std::runtime_error(fmt::format(
        "{} '{}': {} (parameters: {})", option, text,
        count > 1 ? "more than one parameter ends in that name; give its path" : "the campaign has no such parameter",
        names));
}

AxisChoice choose_axes(const std::vector<ParamAxis>& axes, const std::string& x, const std::string& group) {
    AxisChoice c;
    // With no parameters find_parameter throws for whatever it is given, so a requested option is
    // reported instead of ignored; without options x stays -1.
    if (axes.empty()) {
        if (!x.empty()) find_parameter(axes, x, "--x");
        if (!group.empty()) find_parameter(axes, group, "--group");
        return c;
    }
    if (!x.empty()) c.x = (int)find_parameter(axes, x, "--x");
    const int g = group.empty() ? -1 : (int)find_parameter(axes, group, "--group");
    if (g >= 0 && g == c.x)
        throw std::runtime_error(
            fmt::format("--group '{}': it is the x axis already; group by another parameter", group));
    // The group parameter is passed over in both passes, since one parameter cannot be both the x
    // axis and a line's label.
    if (c.x < 0) {
        // The first numeric parameter that takes more than one value, else
        // the first that does, else the first.
        for (int pass = 0; pass < 2 && c.x < 0; ++pass)
            for (size_t i = 0; i < axes.size() && c.x < 0; ++i)
                if ((pass == 1 || !axes[i].categorical) && axes[i].values > 1 && (int)i != g) c.x = (int)i;
        // Reached when no other parameter takes more than one value. campaign_report's early check
        // of the options also lands here, as it passes names alone and values is then 0.
        if (c.x < 0) c.x = g == 0 && axes.size() > 1 ? 1 : 0;
        // Equal only when the group is the sole parameter: a group at 0 with others present moved
        // x to 1, and a later group left x at 0.
        if (c.x == g)
            throw std::runtime_error(
                fmt::format("--group '{}': the campaign varies no other parameter "
                            "for the x axis",
                            group));
    }
    // The group leads and the rest keep table order: for parameters a, b, c with x = b and group =
    // c, series is c, a.
    if (g >= 0) c.series.push_back((size_t)g);
    for (size_t i = 0; i < axes.size(); ++i)
        if ((int)i != c.x && (int)i != g) c.series.push_back(i);
    return c;
}

std::vector<size_t> all_parameters(const std::vector<ParamAxis>& axes) {
    std::vector<size_t> all(axes.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
}

// With two parameters a label reads like "load=2, warmup=10"; with one it is just "2". The point
// indexes the table and which indexes axes; an empty which gives an empty label.
std::string series_label(const std::vector<ParamAxis>& axes, const std::vector<size_t>& which,
                         const campaign::CampaignTable& t, size_t point) {
    std::string s;
    for (size_t i : which) {
        const ParamAxis& a = axes[i];
        const std::string v = t.param(point, a.name);
        const std::string named = theory::switch_value_name(a.name, v);
        // One parameter: its value under the legend's title; several: each named.
        s += (s.empty() ? "" : ", ") + (!named.empty() ? named : which.size() == 1 ? v : a.short_name + "=" + v);
    }
    return s;
}

}  // namespace cellsim::report

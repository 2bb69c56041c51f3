/*
 * Turns metric expressions with braced references into muparser expressions, then computes them
 * from a run's scalars. Construction rewrites and test-evaluates each expression, leaving two
 * parallel lists: the references to look up and the parser variables that receive them. Evaluation
 * indexes the scalars and computes the metrics in declaration order, adding each result to the
 * index so that later metrics can refer to it. The window passes follow the same order but use the
 * reference lists alone, without values.
 */
#include "analysis/derived_metrics.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <muParser.h>

namespace cellsim::analysis {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Lookup of a run's scalars by "module:name" and by bare name.
class ScalarIndex {
public:
    // A repeated "module:name" overwrites the earlier value, while the bare name keeps its first
    // value and is marked ambiguous on the second add, even if both adds come from one module.
    void add(const std::string& module, const std::string& name, double value) {
        full_[module + ":" + name] = value;
        auto [it, inserted] = bare_.try_emplace(name, value);
        if (!inserted) ambiguous_[name] = true;
        (void)it;
    }

    // The qualified form is tried first, so it still resolves a name that is ambiguous when bare.
    // Each failure appends one message if the caller passed a list.
    std::optional<double> find(const std::string& ref, const std::string& metric,
                               std::vector<std::string>* problems) const {
        if (auto it = full_.find(ref); it != full_.end()) return it->second;
        if (auto it = bare_.find(ref); it != bare_.end()) {
            if (!ambiguous_.count(ref)) return it->second;
            if (problems)
                problems->push_back(fmt::format(
                    "metric \"{}\": \"{}\" is written by several modules; write {{MODULE:{}}}", metric, ref, ref));
            return std::nullopt;
        }
        if (problems) problems->push_back(fmt::format("metric \"{}\": the run has no scalar \"{}\"", metric, ref));
        return std::nullopt;
    }

private:
    std::map<std::string, double> full_;
    std::map<std::string, double> bare_;
    std::map<std::string, bool> ambiguous_;
};

}  // namespace

DerivedMetrics::DerivedMetrics(const std::vector<DerivedMetric>& metrics) {
    for (const DerivedMetric& m : metrics) {
        Compiled c;
        c.name = m.name;
        c.expression = m.expression;
        c.pos = m.pos;
        // Braced references become muparser variables _ref0, _ref1, ...
        std::map<std::string, std::string> var_of_ref;
        // Example: "{a} / ({a} + {b})" becomes "_ref0 / (_ref0 + _ref1)", with refs a, b and vars
        // _ref0, _ref1. Text outside braces is copied unchanged.
        for (size_t i = 0; i < m.expression.size(); ++i) {
            char ch = m.expression[i];
            if (ch == '}')
                throw ScenarioError(
                    fmt::format("{}: metric \"{}\": '}}' without '{{' at character {}", m.pos.str(), m.name, i + 1));
            if (ch != '{') {
                c.rewritten += ch;
                continue;
            }
            size_t close = m.expression.find('}', i);
            if (close == std::string::npos)
                throw ScenarioError(
                    fmt::format("{}: metric \"{}\": '{{' at character {} is not closed", m.pos.str(), m.name, i + 1));
            std::string ref = m.expression.substr(i + 1, close - i - 1);
            if (ref.empty())
                throw ScenarioError(fmt::format("{}: metric \"{}\": empty reference {{}}", m.pos.str(), m.name));
            // The number is the map's size before the insertion, so it counts distinct references
            // from 0; a repeated reference gets its first variable back and adds nothing to the
            // lists.
            auto [it, inserted] = var_of_ref.try_emplace(ref, "_ref" + std::to_string(var_of_ref.size()));
            if (inserted) {
                c.refs.push_back(ref);
                c.vars.push_back(it->second);
            }
            c.rewritten += it->second;
            i = close;
        }
        // Check the syntax and collect the bare identifiers.
        try {
            mu::Parser p;
            p.SetExpr(c.rewritten);
            // GetUsedVar lists variables without needing them defined. Those made from braces are
            // already in vars; each remaining one is a bare identifier, which serves as both
            // reference and variable name.
            for (const auto& [name, ptr] : p.GetUsedVar()) {
                (void)ptr;
                bool braced = false;
                for (const std::string& v : c.vars) braced |= (v == name);
                if (!braced) {
                    c.refs.push_back(name);
                    c.vars.push_back(name);
                }
            }
            // A trial evaluation with every variable at 1 brings out muparser's errors here rather
            // than during a run. The vector has its final size before DefineVar, which keeps the
            // element addresses.
            std::vector<double> values(c.vars.size(), 1.0);
            for (size_t i = 0; i < c.vars.size(); ++i) p.DefineVar(c.vars[i], &values[i]);
            p.Eval();
        } catch (const mu::Parser::exception_type& e) {
            throw ScenarioError(
                fmt::format("{}: metric \"{}\": {} in \"{}\"", m.pos.str(), m.name, e.GetMsg(), m.expression));
        }
        metrics_.push_back(std::move(c));
    }
}

// The output doubles as the set of windowed metrics found so far: a metric inherits the property
// from an earlier one, named plainly or with the module prefix, so chains of references resolve in
// one pass.
std::vector<std::string> DerivedMetrics::windowed_names() const {
    std::vector<std::string> out;
    auto windowed = [&](const std::string& ref) {
        if (ref.size() >= 8 && ref.compare(ref.size() - 8, 8, "(window)") == 0) return true;
        for (const std::string& n : out)
            if (ref == n || ref == std::string(derived_module) + ":" + n) return true;
        return false;
    };
    for (const Compiled& c : metrics_) {
        bool any = false;
        for (const std::string& r : c.refs) any = any || windowed(r);
        if (any) out.push_back(c.name);
    }
    return out;
}

namespace {

// A probability "M" is declared as "M (events)", "M (trials)" and then M
// itself: true when the two just computed before M are its counts and the
// events outnumber the trials.
bool exceeds_its_trials(const std::vector<DerivedScalar>& done, const std::string& name) {
    if (done.size() < 2) return false;
    const DerivedScalar& events = done[done.size() - 2];
    const DerivedScalar& trials = done.back();
    // With a NaN count the comparison is false, so a missing count is not reported here as well.
    return events.name == name + " (events)" && trials.name == name + " (trials)" && events.value > trials.value;
}

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A reference's name without its module ("net.queue:newcall_drop" ->
// "newcall_drop"); module names hold no ':'.
std::string bare_name(const std::string& ref) {
    const size_t colon = ref.find(':');
    return colon == std::string::npos ? ref : ref.substr(colon + 1);
}

bool span_free(const std::string& ref) {
    const std::string name = bare_name(ref);
    if (ref.starts_with("simulation:")) return true;
    return name == "warm-up (s)" || name == "transient (s)" || name == "transient share" || name == "Erlangs";
}

}  // namespace

void DerivedMetrics::refuse_mixed_windows() const {
    // Per metric: one reference over the window and one over the whole run
    // it uses, itself or through the metrics it references.
    struct Spans {
        std::string window, whole;
    };
    std::map<std::string, Spans> of_metric;
    for (const Compiled& c : metrics_) {
        Spans spans;
        for (const std::string& r : c.refs) {
            const std::string metric = r.starts_with(std::string(derived_module) + ":") ? bare_name(r) : r;
            // An earlier metric passes on the spans it collected. With A = {x (window)}, B = {y}
            // and C = {A} / {B}, C inherits "{x (window)}" and "{y}" and is refused, though it
            // names no scalar itself.
            if (auto it = of_metric.find(metric); it != of_metric.end()) {
                if (spans.window.empty()) spans.window = it->second.window;
                if (spans.whole.empty()) spans.whole = it->second.whole;
                continue;
            }
            if (r.starts_with(std::string(derived_module) + ":") || span_free(r)) continue;
            std::string& slot = ends_with(r, " (window)") ? spans.window : spans.whole;
            if (slot.empty()) slot = "{" + r + "}";
        }
        if (!spans.window.empty() && !spans.whole.empty())
            throw ScenarioError(fmt::format(
                "{}: metric \"{}\" mixes {} (over the window, from the warm-up on) with {} (over the whole "
                "run): with a warm-up they count different spans; name both with \" (window)\" or both without",
                c.pos.str(), c.name, spans.window, spans.whole));
        of_metric[c.name] = spans;
    }
}

struct DerivedMetrics::Evaluator {
    mu::Parser parser;
    std::vector<double> values;  // the variables, at addresses the parser keeps
};

std::vector<DerivedScalar> DerivedMetrics::evaluate(const std::vector<ScalarRecord>& scalars,
                                                    std::vector<std::string>* problems) const {
    // Only the scalars a reference can name go into the index: a reference
    // is a bare name or "module:name", so a scalar counts when its name is a
    // reference or follows one of its colons (a run has hundreds of
    // scalars, the metrics a few references).
    std::set<std::string, std::less<>> named;
    for (const Compiled& c : metrics_)
        for (const std::string& ref : c.refs) {
            named.insert(ref);
            // "net.queue:newcall_drop" adds itself and "newcall_drop"; splitting at each colon
            // also covers scalar names that contain colons.
            for (size_t colon = ref.find(':'); colon != std::string::npos; colon = ref.find(':', colon + 1))
                named.insert(ref.substr(colon + 1));
        }
    ScalarIndex index;
    for (const ScalarRecord& s : scalars)
        if (named.count(s.name)) index.add(s.module, s.name, s.value);
    std::vector<DerivedScalar> out;
    for (const Compiled& c : metrics_) {
        std::vector<double> values(c.vars.size());
        bool missing = false;
        for (size_t i = 0; i < c.refs.size(); ++i) {
            std::optional<double> v = index.find(c.refs[i], c.name, problems);
            missing |= !v;
            values[i] = v.value_or(nan);
        }
        double result = nan;
        // Skipped when a reference is missing, since a NaN input need not give a NaN result: `c ?
        // a : b` could pick the other branch.
        if (!missing) {
            try {
                Evaluator* e = c.evaluator.get();
                // Built once per metric and cached after SetExpr, so an exception on the way
                // leaves no half-made evaluator behind. Its values get their size before DefineVar
                // takes their addresses.
                if (!e) {
                    auto made = std::make_shared<Evaluator>();
                    made->values.resize(c.vars.size());
                    for (size_t i = 0; i < c.vars.size(); ++i) made->parser.DefineVar(c.vars[i], &made->values[i]);
                    made->parser.SetExpr(c.rewritten);
                    c.evaluator = made;
                    e = made.get();
                }
                // Copies into a vector of equal size, so the addresses the parser holds stay
                // valid; swapping or moving the vector in would leave the parser reading the old
                // storage.
                e->values = values;
                result = e->parser.Eval();
            } catch (const mu::Parser::exception_type& e) {
                if (problems) problems->push_back(fmt::format("metric \"{}\": {}", c.name, e.GetMsg()));
            }
        }
        // Must run before this metric is appended, while the last two entries of the output are
        // still its possible counts.
        if (exceeds_its_trials(out, c.name)) {
            if (problems)
                problems->push_back(fmt::format(
                    "probability \"{}\": its events ({:g}) exceed its trials ({:g}): it is no probability (check "
                    "what its events and trials count)",
                    c.name, out[out.size() - 2].value, out.back().value));
            result = nan;
        }
        // Appended even when NaN, so the output has one entry per metric; a later metric then
        // finds the value and computes with the NaN instead of reporting a missing reference.
        out.push_back({derived_module, c.name, result});
        index.add(derived_module, c.name, result);
    }
    return out;
}

}  // namespace cellsim::analysis

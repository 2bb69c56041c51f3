#include "report/scenario_theory.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include <fmt/core.h>

#include "campaign/campaign_table.h"

namespace cellsim::report {

namespace {

// TARQ_source draws the other class (service 1) with this probability.
constexpr double tarq_source_other_share = 0.6;

struct DistText {
    std::string name;
    double first = NAN;
};

// "exponential (900)" -> {"exponential", 900}: split at blanks,
// parentheses and commas, as the models read distribution texts.
DistText parse_dist(const std::string& text) {
    std::vector<std::string> words;
    std::string w;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == ',') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(w);
    DistText d;
    if (!words.empty()) d.name = words[0];
    if (words.size() > 1) {
        char* end = nullptr;
        const double v = std::strtod(words[1].c_str(), &end);
        if (end && *end == '\0') d.first = v;
    }
    return d;
}

const Attribute* attribute(const Module& m, const char* name) {
    for (const Attribute& a : m.attributes)
        if (a.name == name) return &a;
    return nullptr;
}

std::string text_of(const Module& m, const char* name) {
    const Attribute* a = attribute(m, name);
    if (!a) return "";
    if (const auto* s = std::get_if<std::string>(&a->value)) return *s;
    return "";
}

double number_of(const Module& m, const char* name, double otherwise) {
    const Attribute* a = attribute(m, name);
    if (!a) return otherwise;
    if (const auto* i = std::get_if<int64_t>(&a->value)) return (double)*i;
    if (const auto* d = std::get_if<double>(&a->value)) return *d;
    return otherwise;
}

// The mean of a distribution text the theory can use, NaN otherwise.
double mean_of(const std::string& text, bool exponential_only) {
    const DistText d = parse_dist(text);
    if (!(d.first > 0)) return NAN;
    if (d.name == "exponential") return d.first;
    if (!exponential_only && d.name == "constant") return d.first;
    return NAN;
}

}  // namespace

std::string ScenarioTheory::method() const {
    if (!handovers)
        return "product-form loss formula over the admission region (exact without handovers, whatever the call "
               "duration distribution)";
    return fmt::format(
        "handover fixed-point approximation over the admission region (mean call {:g} s, mean stay "
        "in a cell {:g} s; handovers offered by the neighbouring cells as an independent Poisson "
        "stream, holding time in a cell the shorter of the remaining call and the stay)",
        times.call_mean, times.stay_mean);
}

ScenarioTheory scenario_theory(const Scenario& sc) {
    ScenarioTheory t;
    const Module* source = nullptr;
    const Module* queue = nullptr;
    std::string queue_path;
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules) {
            if (m.process == "TARQ_source" || m.process == "TARQand_source") source = &m;
            if (m.process == "TARQ_queue" || m.process == "UMTSandTARQ_queue") {
                queue = &m;
                queue_path = n.name + "." + m.name;
            }
        }
    if (!source || !queue) {
        t.why_not = "the scenario has no call source and cell controller of the shipped models";
        return t;
    }
    if (queue->process != "TARQ_queue" || source->process != "TARQ_source") {
        t.why_not =
            "the dual-mode models place each call at its own random distance, so the admission test's "
            "region is no set of call counts";
        return t;
    }
    t.test = "tarq";
    t.queue_module = queue_path;
    const double g = number_of(*queue, "Network Grid Size", 3);
    t.grid_size = (g >= 1 && g <= 16 && g == std::floor(g)) ? (int)g : 3;  // the controller's own rule
    const double interarrival = mean_of(text_of(*source, "Call Interarrival Time"), true);
    if (std::isnan(interarrival)) {
        t.why_not = "the loss formulas need Poisson arrivals: \"Call Interarrival Time\" is not exponential";
        return t;
    }
    const double call_mean = mean_of(text_of(*source, "Call Duration"), false);
    if (std::isnan(call_mean)) {
        t.why_not = "\"Call Duration\" has no mean the report knows (exponential or constant)";
        return t;
    }
    if (number_of(*source, "Start Time", 0) != 0 || number_of(*source, "Stop Time", -1) >= 0) {
        t.why_not = "the source does not generate calls for the whole run (\"Start Time\" 0, \"Stop Time\" -1)";
        return t;
    }
    const double offered = call_mean / interarrival /
                           (t.grid_size * t.grid_size);  // the controller draws cells uniformly
    t.loads = {offered * tarq_source_other_share, offered * (1 - tarq_source_other_share)};
    const std::string stay_text = text_of(*queue, "Handover Time");
    const double stay = mean_of(stay_text, true);
    if (std::isnan(stay)) {
        t.why_not = "the handover approximation needs an exponential \"Handover Time\"";
        return t;
    }
    // A single cell hands over to itself: its calls stay, as without handovers.
    t.handovers = t.grid_size > 1;
    t.times = {call_mean, stay};
    t.determined = true;
    return t;
}

double theory_blocking(const ScenarioTheory& t, const std::vector<int>& limits) {
    if (!t.handovers) return theory::product_form_blocking(limits, t.loads).overall;
    return theory::handover_fixed_point(limits, t.loads, t.times).blocking.overall;
}

double theory_handover_drop(const ScenarioTheory& t, const std::vector<int>& limits) {
    const theory::FixedPoint fp = theory::handover_fixed_point(limits, t.loads, t.times);
    // h_i = rho_i (mu + eta) - lambda_i, lambda_i = A_i mu.
    const double mu = 1 / t.times.call_mean, leave = mu + 1 / t.times.stay_mean;
    const double h_other = fp.cell_loads.other * leave - t.loads.other * mu;
    const double h_class0 = fp.cell_loads.class0 * leave - t.loads.class0 * mu;
    return (h_other * fp.blocking.other + h_class0 * fp.blocking.class0) / (h_other + h_class0);
}

namespace {

// Spaces do not matter in a metric's expression.
std::string squeezed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

}  // namespace

TheoryMetrics theory_metrics(const Scenario& sc, const ScenarioTheory& th) {
    TheoryMetrics out;
    const std::string& q = th.queue_module;
    // Plain ratios, over the whole run or over the window.
    std::set<std::string> ratios;
    for (const char* span : {"", " (window)"})
        ratios.insert(squeezed(
            fmt::format("{{{0}:newcall_drop{1}}}/{{{0}:Input Stream 0.Packets Received (packets){1}}}", q, span)));
    // Probabilities { events, trials } of the same counts.
    struct Parts {
        std::string events, trials;
    };
    std::vector<Parts> blocking, handover;
    for (const char* span : {"", " (window)"}) {
        blocking.push_back({squeezed(fmt::format("{{{0}:newcall_drop{1}}}", q, span)),
                            squeezed(fmt::format("{{{0}:Input Stream 0.Packets Received (packets){1}}}", q, span))});
        // "handover_total" counts an attempt once and an admitted one again.
        handover.push_back(
            {squeezed(fmt::format("{{{0}:handover_drop{1}}}", q, span)),
             squeezed(fmt::format("({{{0}:handover_total{1}}} + {{{0}:handover_drop{1}}}) / 2", q, span))});
    }
    // Per probability and span: bit 1 events, bit 2 trials.
    std::map<std::pair<std::string, size_t>, int> blocking_parts, handover_parts;
    for (const DerivedMetric& m : sc.metrics) {
        const std::string e = squeezed(m.expression);
        if (ratios.count(e)) out.blocking.insert(m.name);
        const std::string of = campaign::probability_of(m.name);
        if (of.empty()) continue;
        const bool is_events = m.name.ends_with(" (events)");
        for (size_t span = 0; span < 2; ++span) {
            if (e == (is_events ? blocking[span].events : blocking[span].trials))
                blocking_parts[{of, span}] |= is_events ? 1 : 2;
            if (e == (is_events ? handover[span].events : handover[span].trials))
                handover_parts[{of, span}] |= is_events ? 1 : 2;
        }
    }
    for (const auto& [key, parts] : blocking_parts)
        if (parts == 3) out.blocking.insert(key.first);
    if (th.handovers)
        for (const auto& [key, parts] : handover_parts)
            if (parts == 3) out.handover.insert(key.first);
    return out;
}

}  // namespace cellsim::report

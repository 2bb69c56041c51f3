/*
 * Works out from a scenario's modules whether a loss formula fits it, and which declared metrics
 * that formula can be set beside. scenario_theory picks out the call source and the cell
 * controller, reads their attributes as texts or numbers and fills a ScenarioTheory, returning
 * early with a reason in why_not once a condition fails. The two text methods, theory_blocking and
 * theory_handover_drop then work from that struct, so they expect one whose determined is true.
 * theory_metrics uses its queue_module and handovers to recognise metrics by the text of their
 * expressions.
 */
#include "report/scenario_theory.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include <fmt/core.h>

#include "campaign/campaign_table.h"

namespace cellsim::report {

namespace {

// TARQ_source draws the other class (service 1) with this probability.
constexpr double tarq_source_other_share = 0.6;

// first stays NaN when the text has no second word or that word is not wholly a number, which
// keeps "missing" apart from a real 0.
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
            // Empty words are dropped, so a run of separators counts as one: "exponential (900)"
            // and "exponential(900)" split alike.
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
        // The number must use up the whole word: "900s" stops at the "s" and leaves first NaN.
        if (end && *end == '\0') d.first = v;
    }
    return d;
}

// The result points into the module's own attribute list, so it is good only while that list is
// unchanged.
const Attribute* attribute(const Module& m, const char* name) {
    for (const Attribute& a : m.attributes)
        if (a.name == name) return &a;
    return nullptr;
}

// A missing attribute and one that holds no string both give "", which parse_dist turns into an
// empty name and drawn_time then refuses.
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

// A time the theory can use (exponential, or constant when `constant_too`).
std::optional<theory::DrawnTime> drawn_time(const std::string& text, bool constant_too) {
    // The test first >= 0 is false for NaN as well, so an exponential without a readable mean is
    // refused here; the constant needs its own isnan test. A mean of 0 passes, and scenario_theory
    // deals with it.
    const DistText d = parse_dist(text);
    if (d.name == "exponential" && d.first >= 0)
        return theory::DrawnTime{theory::DrawnTime::Kind::exponential, d.first};
    if (constant_too && d.name == "constant" && !std::isnan(d.first))
        return theory::DrawnTime{theory::DrawnTime::Kind::constant, d.first};
    return std::nullopt;
}

}  // namespace

std::string ScenarioTheory::method() const {
    const std::string calls = fmt::format(
        "calls of \"{}\" last {:.6g} s on average once cut to whole seconds, as the model holds them",
        theory::drawn_time_text(call), times.call_mean);
    if (!handovers)
        return fmt::format(
            "product-form loss formula over the admission region ({}; exact in steady state for Poisson calls "
            "without handovers, whatever the call-duration distribution: {})",
            calls, no_handovers);
    return fmt::format(
        "handover fixed-point approximation over the admission region ({}, {:.6g} handovers per call with "
        "\"Handover Time\" \"{}\"; handovers offered by the neighbouring cells as an independent Poisson "
        "stream; approximate: it ignores the correlation between neighbouring cells)",
        calls, times.handovers_per_call, theory::drawn_time_text(stay));
}

std::string ScenarioTheory::kind() const {
    if (!handovers)
        return "product-form loss formula over the admission region at the model's load (arrivals x the mean call "
               "duration cut to whole seconds, as the controller holds calls; exact in steady state for Poisson "
               "calls without handovers, whatever the call-duration distribution: " +
               no_handovers + ")";
    return "handover fixed-point approximation over the admission region at the model's load and handovers "
           "(call durations and stays cut to whole seconds, as the controller draws them; handovers offered by the "
           "neighbouring cells as an independent Poisson stream; approximate: it ignores the correlation between "
           "neighbouring cells)";
}

// The order of the checks matters: later steps divide by the interarrival mean and use the call
// mean, which the earlier returns have shown to be above 0. After an early return determined is
// still false, though fields set before it keep their values.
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
                // "node.module", the form theory_metrics puts before the colon when it builds the
                // expressions to look for.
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
    const std::optional<theory::DrawnTime> interarrival = drawn_time(text_of(*source, "Call Interarrival Time"), false);
    // Written as a negation so that a NaN mean is refused along with 0.
    if (!interarrival || !(interarrival->value > 0)) {
        t.why_not = "the loss formulas need Poisson arrivals: \"Call Interarrival Time\" is not exponential";
        return t;
    }
    const std::optional<theory::DrawnTime> call = drawn_time(text_of(*source, "Call Duration"), true);
    if (!call) {
        t.why_not = "\"Call Duration\" has no mean the report knows (exponential or constant)";
        return t;
    }
    t.call = *call;
    t.times.call_mean = theory::whole_second_mean(t.call);
    if (!(t.times.call_mean > 0)) {
        t.why_not = "every call lasts 0 s once cut to whole seconds: no call holds a cell";
        return t;
    }
    // Absent attributes take the defaults 0 and -1 and so pass; any negative "Stop Time" counts as
    // no stop.
    if (number_of(*source, "Start Time", 0) != 0 || number_of(*source, "Stop Time", -1) >= 0) {
        t.why_not = "the source does not generate calls for the whole run (\"Start Time\" 0, \"Stop Time\" -1)";
        return t;
    }
    // The controller holds a call for its whole-second duration and draws
    // cells uniformly.
    const double offered = t.times.call_mean / interarrival->value / (t.grid_size * t.grid_size);
    // With a whole-second mean of 90 s, one call per second and a 3 x 3 grid, offered is 90 / 1 /
    // 9 = 10 Erlangs per cell, split into 6 and 4.
    t.loads = {offered * tarq_source_other_share, offered * (1 - tarq_source_other_share)};
    const std::string stay_text = text_of(*queue, "Handover Time");
    const std::optional<theory::DrawnTime> stay = drawn_time(stay_text, true);
    // An unreadable stay is no failure yet, because a grid of one cell does without it; the chain
    // below refuses it for larger grids.
    if (stay) {
        t.stay = *stay;
        t.times.handovers_per_call = theory::handovers_per_call(t.call, t.stay);
        // Tested before the grid size, so an infinite handover count rules out a single cell too.
        if (std::isinf(t.times.handovers_per_call)) {
            t.why_not = "\"Handover Time\" is cut to 0 s: every call hands over again and again at once";
            return t;
        }
    }
    if (t.grid_size == 1) {
        // Its calls hand over to the cell they leave, which admits them
        // again (its own calls less one), so each holds it for its duration.
        t.no_handovers = "a single cell hands its calls over to itself";
    } else if (stay && stay->kind == theory::DrawnTime::Kind::constant &&
               theory::whole_seconds(stay->value) > sc.sim.duration) {
        // Only a constant stay can be ruled out by the run's length: an exponential one with a
        // long mean still yields some short stays.
        t.no_handovers = fmt::format("\"Handover Time\" \"{}\" is longer than the run", stay_text);
    } else if (stay && t.times.handovers_per_call == 0) {
        t.no_handovers = fmt::format("every call ends before its \"Handover Time\" \"{}\"", stay_text);
    } else if (!stay) {
        t.why_not = "the handover approximation needs an exponential or constant \"Handover Time\"";
        return t;
    }
    // The text doubles as the flag: any reason given above selects the product form. The count is
    // then cleared, since for a single cell or a stay longer than the run it may have been
    // computed as more than 0.
    t.handovers = t.no_handovers.empty();
    if (!t.handovers) t.times.handovers_per_call = 0;
    t.determined = true;
    return t;
}

double theory_blocking(const ScenarioTheory& t, const std::vector<int>& limits) {
    if (!t.handovers) return theory::product_form_blocking(limits, t.loads).overall;
    return theory::handover_fixed_point(limits, t.loads, t.times).blocking.overall;
}

// Averages the two classes' blocking, weighted by their handover rates: rates 3 and 1 with
// blocking 0.1 and 0.3 give (0.3 + 0.3) / 4 = 0.15. With both rates 0 the division has no meaning,
// hence the need for handovers.
double theory_handover_drop(const ScenarioTheory& t, const std::vector<int>& limits) {
    const theory::FixedPoint fp = theory::handover_fixed_point(limits, t.loads, t.times);
    const theory::ClassLoads& h = fp.handover_rates;
    return (h.other * fp.blocking.other + h.class0 * fp.blocking.class0) / (h.other + h.class0);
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

// Matching is by text alone: apart from blanks, an expression must equal one built here, so the
// same ratio written another way is not recognised.
TheoryMetrics theory_metrics(const Scenario& sc, const ScenarioTheory& th) {
    TheoryMetrics out;
    const std::string& q = th.queue_module;
    // Plain ratios, over the whole run or over the window.
    std::map<std::string, bool> ratios;  // the expression, and whether it is over the window
    for (const char* span : {"", " (window)"})
        ratios[squeezed(fmt::format("{{{0}:newcall_drop{1}}}/{{{0}:Input Stream 0.Packets Received (packets){1}}}", q,
                                    span))] = *span != '\0';
    // Probabilities { events, trials } of the same counts.
    struct Parts {
        std::string events, trials;
    };
    // Index 0 is the whole run and index 1 the window in both lists; the loops below rely on that
    // order. For the handover trials, 90 admitted and 10 refused attempts make handover_total 100
    // + 90 = 190, and (190 + 10) / 2 gives back the 100 attempts.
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
        if (auto r = ratios.find(e); r != ratios.end()) {
            out.blocking.insert(m.name);
            if (r->second) out.windowed_blocking.insert(m.name);
        }
        const std::string of = campaign::probability_of(m.name);
        if (of.empty()) continue;
        // Any other part of a probability is compared with the trials expressions.
        const bool is_events = m.name.ends_with(" (events)");
        // The span is part of the key, so events over the whole run and trials over the window set
        // bits in different entries and never add up to 3.
        for (size_t span = 0; span < 2; ++span) {
            if (e == (is_events ? blocking[span].events : blocking[span].trials))
                blocking_parts[{of, span}] |= is_events ? 1 : 2;
            if (e == (is_events ? handover[span].events : handover[span].trials))
                handover_parts[{of, span}] |= is_events ? 1 : 2;
        }
    }
    for (const auto& [key, parts] : blocking_parts)
        if (parts == 3) {
            out.blocking.insert(key.first);
            if (key.second == 1) out.windowed_blocking.insert(key.first);
        }
    // Without handovers the set stays empty, so no metric is paired with a handover drop
    // probability.
    if (th.handovers)
        for (const auto& [key, parts] : handover_parts)
            if (parts == 3) out.handover.insert(key.first);
    return out;
}

}  // namespace cellsim::report

// [campaign] and [metrics]: parsed and kept for the campaign runner.
#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/core.h>

#include "scenario/sections.h"

namespace cellsim::scenario_detail {

namespace {

// The decimal places of a number's shortest exact text: 2 for 0.25, 5 for
// 1e-05, 0 for 300.
int decimal_places(double v) {
    // For 1.5e-07 the mantissa "1.5" has one place and the exponent adds seven, which makes 8. For
    // 1e+20 the sum is -20, which the final max turns into 0.
    const std::string text = fmt::format("{}", v);
    const size_t e = text.find('e');
    const std::string mantissa = text.substr(0, e);
    const size_t dot = mantissa.find('.');
    int places = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
    if (e != std::string::npos) places -= std::stoi(text.substr(e + 1));
    return std::max(places, 0);
}

// { from = A, to = B, step = S }: A, A + S, ... up to B (B included when
// the steps reach it to within a millionth of a step). Integers stay
// integers when all three are. Values are the decimals A + k S as written
// (0.1 + 7 x 0.1 is 0.8, not 0.7999999999999999), so a value typed in a
// --where or --set is the stored one.
std::vector<Value> read_range(const toml::table& t, const std::string& file, const std::string& path) {
    TableReader rr(t, file, fmt::format("[campaign.vary] '{}'", path));
    rr.allow_only({"from", "to", "step"});
    auto from = rr.opt_number("from"), to = rr.opt_number("to"), step = rr.opt_number("step");
    if (!from) rr.fail_missing("from", "the first value, a number");
    if (!to) rr.fail_missing("to", "the last value, a number");
    if (!step) rr.fail_missing("step", "a positive number");
    // Written as !(step > 0) so that a NaN, for which each comparison is false, is refused too.
    if (!(*step > 0) || !std::isfinite(*step)) rr.fail_value("step", "a positive number");
    if (!std::isfinite(*from) || !std::isfinite(*to)) rr.fail_value("from", "finite numbers for 'from' and 'to'");
    if (*to < *from) rr.fail_value("to", fmt::format("a number of at least 'from' ({})", *from));
    // The millionth makes up for division error: 0 to 0.3 by 0.1 divides to 2.9999999999999996,
    // which would floor to 2 and lose the 0.3. With it the floor is 3 and the count 4. The count
    // stays a double until the limit below has been checked, since a huge one would not fit the
    // integer cast.
    double count = std::floor((*to - *from) / *step + 1e-6) + 1;
    if (count > 100000) rr.fail_value("step", "a step giving at most 100000 values");
    // The way the numbers are written decides, not their values: from = 1.0 makes the whole range
    // floating point.
    bool integers = t.get("from")->is_integer() && t.get("to")->is_integer() && t.get("step")->is_integer();
    // A + k S never needs more decimals than the longer of A and S, so 'to' plays no part here.
    const int places = std::max(decimal_places(*from), decimal_places(*step));
    // A scale of 0 turns the rounding below off for numbers with more than 15 decimal places.
    const double scale = places <= 15 ? std::pow(10.0, places) : 0;
    std::vector<Value> out;
    for (int64_t i = 0; i < static_cast<int64_t>(count); ++i) {
        double v = *from + static_cast<double>(i) * *step;
        // With from 0 and step 0.1, the fourth value is computed as 0.30000000000000004; times 10
        // it rounds to 3, and 3 / 10 is the double nearest 0.3. The 9e15 bound stays below 2^53,
        // up to which a double holds every integer exactly.
        if (scale > 0 && std::fabs(v * scale) < 9e15) v = std::round(v * scale) / scale;
        // Built in place: moving a temporary variant in trips GCC 12's
        // -Wmaybe-uninitialized.
        if (integers) out.emplace_back(std::in_place_type<int64_t>, std::llround(v));
        else out.emplace_back(std::in_place_type<double>, v);
    }
    return out;
}

}  // namespace

// An optional key overwrites its field only when present, so an absent one leaves what a fresh
// Campaign holds. The paths under 'vary' are stored as written and are not looked up in the
// scenario here.
Campaign read_campaign(const TableReader& r) {
    r.allow_only({"name", "notes", "replications", "base_seed", "vary"});
    Campaign c;
    c.pos = r.pos();
    if (auto name = r.opt_string("name")) {
        if (name->find_first_of("/\n") != std::string::npos)
            r.fail_value("name", "a name without '/' or line breaks (runs show as <name>/<point>/<replication>)");
        c.name = *name;
    }
    if (r.has("notes")) {
        const toml::node* n = r.get("notes");
        if (!n->is_string()) r.fail_value("notes", "a string");
        c.notes = n->as_string()->get();
    }
    if (auto n = r.opt_int("replications", "a positive integer", 1)) {
        // The upper limit is tested on the wide integer, before the cast to int could cut it.
        if (*n > 1'000'000) r.fail_value("replications", "a positive integer of at most 1000000");
        c.replications = static_cast<int>(*n);
    }
    if (auto s = r.opt_int("base_seed", "an integer of 0 or more", 0)) c.base_seed = static_cast<uint64_t>(*s);
    if (const toml::table* vary = r.opt_table("vary")) {
        TableReader vr(*vary, r.file(), "[campaign.vary]");
        // Declared order: it is the order of the grid's axes.
        for (auto& [k, v] : vr.in_file_order()) {
            std::string path(k->str());
            CampaignParam p{path, {}, pos_at(r.file(), k->source().begin)};
            // A table is taken as a range and expanded at once, so p.values holds plain values
            // whichever form was written.
            if (const toml::table* range = v->as_table()) {
                p.values = read_range(*range, r.file(), path);
                c.params.push_back(std::move(p));
                continue;
            }
            const toml::array* values = v->as_array();
            if (!values || values->empty())
                vr.fail_value(path, "a non-empty array of values or a range { from = A, to = B, step = S }");
            // Elements are judged one at a time, so an axis may mix types, and the error points at
            // the element itself, not at the key.
            for (const toml::node& e : *values) {
                auto val = to_value(e);
                if (!val)
                    fail(
                        pos_at(r.file(), e.source().begin),
                        fmt::format("[campaign.vary]: values of '{}' must be integers, floats, strings or booleans, {}",
                                    path, describe_found(e)));
                p.values.push_back(*val);
            }
            c.params.push_back(std::move(p));
        }
    }
    return c;
}

// A string gives one metric and a table gives three; the list follows the file's order.
// Expressions are kept as text and not parsed here.
std::vector<DerivedMetric> read_metrics(const TableReader& r) {
    std::vector<DerivedMetric> out;
    for (auto& [k, v] : r.in_file_order()) {
        std::string name(k->str());
        const SourcePos pos = pos_at(r.file(), k->source().begin);
        if (const toml::table* t = v->as_table()) {
            // A probability: { events = "...", trials = "..." }.
            TableReader pr(*t, r.file(), fmt::format("[metrics]: '{}'", name));
            pr.allow_only({"events", "trials"});
            const std::string events = pr.string("events"), trials = pr.string("trials");
            // A probability named p becomes "p (events)", "p (trials)" and then p itself, with the
            // expression {metrics:p (events)} / {metrics:p (trials)}; the doubled braces in the
            // format string print as single ones. The two parts go in ahead of the ratio that
            // refers to them, and all three carry the position of the one key.
            out.push_back(DerivedMetric{name + " (events)", events, pos});
            out.push_back(DerivedMetric{name + " (trials)", trials, pos});
            out.push_back(
                DerivedMetric{name, fmt::format("{{metrics:{} (events)}} / {{metrics:{} (trials)}}", name, name), pos});
            continue;
        }
        auto expr = v->as_string();
        if (!expr || expr->get().empty())
            r.fail_value(name,
                         "an expression (a non-empty string), or a probability { events = \"...\", trials = \"...\" }");
        out.push_back(DerivedMetric{name, expr->get(), pos});
    }
    return out;
}

}  // namespace cellsim::scenario_detail

namespace cellsim {

// The text returned for a clash is the rest of a sentence that starts with the metric's name.
// Comparison is exact, and the fixed columns are tried before the parameters.
std::string metric_name_clash(const std::string& metric, const std::vector<CampaignParam>& params) {
    for (const char* fixed : {"run", "name", "replication", "seed"})
        if (metric == fixed) return fmt::format("is the name of the exports' column \"{}\"", fixed);
    for (const CampaignParam& p : params)
        if (metric == p.path) return "is the name of a campaign parameter";
    return "";
}

}  // namespace cellsim

// [campaign] and [metrics]: parsed and kept for the campaign runner.
#include <fmt/core.h>

#include "scenario/sections.h"

namespace cellsim::scenario_detail {

Campaign read_campaign(const TableReader& r) {
    r.allow_only({"replications", "base_seed", "vary"});
    Campaign c;
    c.pos = r.pos();
    if (auto n = r.opt_int("replications", "a positive integer", 1)) {
        if (*n > 1'000'000) r.fail_value("replications", "a positive integer of at most 1000000");
        c.replications = static_cast<int>(*n);
    }
    if (auto s = r.opt_int("base_seed", "an integer of 0 or more", 0)) c.base_seed = static_cast<uint64_t>(*s);
    if (const toml::table* vary = r.opt_table("vary")) {
        TableReader vr(*vary, r.file(), "[campaign.vary]");
        // Declared order: it is the order of the grid's axes.
        for (auto& [k, v] : vr.in_file_order()) {
            std::string path(k->str());
            const toml::array* values = v->as_array();
            if (!values || values->empty()) vr.fail_value(path, "a non-empty array of values");
            CampaignParam p{path, {}, pos_at(r.file(), k->source().begin)};
            for (const toml::node& e : *values) {
                auto val = to_value(e);
                if (!val)
                    fail(pos_at(r.file(), e.source().begin),
                         fmt::format("[campaign.vary]: values of '{}' must be integers, floats, strings or booleans, {}",
                                     path, describe_found(e)));
                p.values.push_back(*val);
            }
            c.params.push_back(std::move(p));
        }
    }
    return c;
}

std::vector<DerivedMetric> read_metrics(const TableReader& r) {
    std::vector<DerivedMetric> out;
    for (auto& [k, v] : r.in_file_order()) {
        std::string name(k->str());
        auto expr = v->as_string();
        if (!expr || expr->get().empty()) r.fail_value(name, "an expression (a non-empty string)");
        out.push_back(DerivedMetric{name, expr->get(), pos_at(r.file(), k->source().begin)});
    }
    return out;
}

}  // namespace cellsim::scenario_detail

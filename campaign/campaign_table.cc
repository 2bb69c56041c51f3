/*
 * Turns a campaign database into a CampaignTable and computes per-point statistics from it.
 * load_campaign_table fills in runs and scalars first, lets run_points extend each run's
 * parameters with the scenario entries that tell runs apart, numbers the distinct results as
 * points, and has sort_points reorder and renumber them. Scalars refer to runs by run id and
 * point_of_run ties a run's position to its point, so point_metrics goes from scalar to run to
 * point. Probability counts and batch means are gathered beside the plain values before
 * point_interval sees them.
 */
#include "campaign/campaign_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "campaign/campaign_spec.h"
#include "campaign/earlier_names.h"
#include "analysis/derived_metrics.h"
#include "analysis/window_check.h"
#include "campaign/point_interval.h"
#include "campaign/scenario_identity.h"

namespace cellsim::campaign {

bool metric_matches(const std::string& pattern, const std::string& module, const std::string& name) {
    if (pattern == name) return true;
    // The size test comes first so that reading pattern[module.size()] stays in range. The split
    // sits at the module's length, not at the first colon, so names containing colons still match.
    // "net:delay" has 9 characters: 3 for "net", 1 for the colon and 5 for "delay".
    return pattern.size() == module.size() + 1 + name.size() && pattern.compare(0, module.size(), module) == 0 &&
           pattern[module.size()] == ':' && pattern.compare(module.size() + 1, std::string::npos, name) == 0;
}

bool metric_wanted(const std::vector<std::string>& patterns, const std::string& module, const std::string& name) {
    if (patterns.empty()) return true;
    for (const std::string& p : patterns)
        if (metric_matches(p, module, name)) return true;
    return false;
}

namespace {
// Accepts a text only when from_chars consumes all of it: "8.0" gives 8, while "8ms" stops at the
// m and gives nothing, as does an empty text.
std::optional<double> as_number(const std::string& s) {
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return d;
}
}  // namespace

// Splits at the first equals sign, so "a=b=c" is path "a" with value "b=c", and "a=" is a filter
// with an empty value. An empty path is refused.
ParamFilter ParamFilter::parse(const std::string& text) {
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0)
        throw CampaignError(fmt::format("--where \"{}\": expected PATH=VALUE", text));
    return {text.substr(0, eq), text.substr(eq + 1)};
}

bool ParamFilter::matches(const ParamPoint& point) const {
    for (const ParamValue& p : point) {
        if (p.path != path) continue;
        if (p.value == value) return true;
        auto a = as_number(p.value), b = as_number(value);
        return a && b && *a == *b;
    }
    return false;
}

std::string CampaignTable::param(size_t point, const std::string& name) const {
    for (const ParamValue& p : points[point])
        if (p.path == name) return p.value;
    return "";
}

namespace {

// Points in the order of their parameters' values, the first parameter
// first: numbers as numbers (56.25 before 100), other values in the order
// first seen (the grid's order).
void sort_points(CampaignTable& t) {
    // rank[k] maps each text of parameter k to the number of distinct texts seen before it, and
    // try_emplace keeps the first number when a text repeats: red, blue, red gives red 0 and blue
    // 1.
    std::vector<std::map<std::string, size_t>> rank(t.param_names.size());
    for (size_t k = 0; k < t.param_names.size(); ++k)
        for (size_t p = 0; p < t.points.size(); ++p) rank[k].try_emplace(t.param(p, t.param_names[k]), rank[k].size());
    std::vector<size_t> order(t.points.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < t.param_names.size(); ++k) {
            std::string va = t.param(a, t.param_names[k]), vb = t.param(b, t.param_names[k]);
            if (va == vb) continue;
            auto na = as_number(va), nb = as_number(vb);
            // Equal numbers spelled differently, such as 8 and 8.0, fall through to the rank, so
            // the two texts still get a fixed order.
            if (na && nb && *na != *nb) return *na < *nb;
            return rank[k][va] < rank[k][vb];
        }
        return false;
    });
    // order lists old indices by new place, and point_of_run needs the inverse. With order {2, 0,
    // 1}, new_index is {1, 2, 0}, so a run at old point 2 moves to point 0.
    std::vector<size_t> new_index(order.size());
    std::vector<ParamPoint> points;
    for (size_t i = 0; i < order.size(); ++i) {
        new_index[order[i]] = i;
        points.push_back(t.points[order[i]]);
    }
    t.points = std::move(points);
    for (size_t& p : t.point_of_run) p = new_index[p];
}

// The point each run belongs to: its parameters, then its values of the
// scenario entries in which completed runs with the same parameters differ
// (which become t.scenario_keys).
std::vector<ParamPoint> run_points(CampaignTable& t) {
    const size_t n = t.runs.size();
    // Each distinct identity's entries, parsed once: the replications of
    // a point (most of a campaign's runs) share one.
    struct Entries {
        std::map<std::string, std::string> of_key;
        std::vector<std::string> order;
    };
    std::vector<Entries> identities;
    std::map<std::string, size_t> identity_index;
    std::vector<size_t> identity_of(n);
    std::vector<bool> known(n);
    std::map<std::string, std::vector<size_t>> same_params;
    for (size_t i = 0; i < n; ++i) {
        std::string id = replication_identity(t.runs[i]);
        known[i] = !id.empty();
        auto [it, fresh] = identity_index.try_emplace(std::move(id), identities.size());
        if (fresh) {
            Entries e;
            for (auto& [key, value] : identity_entries(it->first)) {
                e.order.push_back(key);
                e.of_key.emplace(key, value);
            }
            identities.push_back(std::move(e));
        }
        identity_of[i] = it->second;
        same_params[point_key(t.runs[i].params)].push_back(i);
    }
    // These pointers are taken only once identities has stopped growing, since push_back may move
    // its elements. Runs of one identity get the same pointer, which makes the address comparisons
    // below a cheap equality test.
    std::vector<const std::map<std::string, std::string>*> entries(n);
    std::vector<const std::vector<std::string>*> order(n);
    for (size_t i = 0; i < n; ++i) {
        entries[i] = &identities[identity_of[i]].of_key;
        order[i] = &identities[identity_of[i]].order;
    }
    // Starting from the parameter names keeps an entry that is already a parameter from being
    // added a second time, and insert().second then lets each key through once across all groups.
    std::set<std::string> chosen(t.param_names.begin(), t.param_names.end());
    for (const auto& [point, runs] : same_params) {
        std::vector<size_t> judged;  // failed runs are in no statistic
        for (size_t i : runs)
            if (known[i] && t.runs[i].complete) judged.push_back(i);
        if (judged.empty()) continue;
        // A key is chosen when the judged runs do not all hold it with one
        // value: one of the first run's keys that another run lacks or
        // gives another value, or a key the first run lacks. Each run is
        // compared with the first only, so a point of many runs costs
        // their number, in the order of the first run's keys, then of the
        // others'.
        const size_t first = judged.front();
        std::set<std::string> uneven;
        for (size_t j : judged) {
            if (entries[j] == entries[first]) continue;  // one identity: no key differs
            for (const auto& [key, value] : *entries[first]) {
                auto it = entries[j]->find(key);
                if (it == entries[j]->end() || it->second != value) uneven.insert(key);
            }
        }
        for (const std::string& key : *order[first])
            if (uneven.count(key) && chosen.insert(key).second) t.scenario_keys.push_back(key);
        // Keys the first run lacks were not seen by the loops above. If the first run has a and b
        // and another has b and c, a comes from above and c from here; b is chosen only if its
        // values differ.
        for (size_t i : judged) {
            if (entries[i] == entries[first]) continue;
            for (const std::string& key : *order[i])
                if (!entries[first]->count(key) && chosen.insert(key).second) t.scenario_keys.push_back(key);
        }
    }
    std::vector<ParamPoint> out;
    for (size_t i = 0; i < n; ++i) {
        ParamPoint p = t.runs[i].params;
        for (const std::string& key : t.scenario_keys) {
            // Three placeholders keep cases apart: no identity at all, an identity lacking the
            // key, and a key present with an empty value. Merging the last two would let runs that
            // were found to differ fall into one point.
            std::string value = "(not recorded)";
            if (known[i]) {
                auto it = entries[i]->find(key);
                value = it == entries[i]->end() ? "(none)"
                        : it->second.empty()    ? "(there)"
                                                : entry_value_text(it->second);
            }
            p.push_back({key, value});
        }
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace

std::string scenario_split_note(const CampaignTable& t) {
    if (t.scenario_keys.empty()) return "";
    std::string keys;
    constexpr size_t shown = 6;
    for (size_t i = 0; i < t.scenario_keys.size() && i < shown; ++i) keys += (i ? ", " : "") + t.scenario_keys[i];
    if (t.scenario_keys.size() > shown) keys += fmt::format(" and {} more", t.scenario_keys.size() - shown);
    return fmt::format(
        "the runs are of different scenarios (they differ in {}): each scenario is a point of its own, with those "
        "entries as its parameters, and no statistic pools runs of different scenarios",
        keys);
}

CampaignTable load_campaign_table(const std::string& db_path) {
    CampaignView view(db_path);
    CampaignTable t;
    t.scalars = view.scalars();
    t.warnings = view.messages();
    t.runs = view.take_runs();
    read_earlier_windows(t.scalars, t.runs);
    // Batch means kept by runs (a series and windowed metrics), by metric.
    for (const StoredRun& r : t.runs) {
        if (!r.complete) continue;
        for (VectorRecord& v : view.metric_vectors(r.run_id)) {
            constexpr std::string_view suffix = " (batch means)";
            // The strict length test skips a vector named by the suffix alone, which would leave
            // an empty metric name. "delay (batch means)" is stored under "delay", the name
            // point_metrics looks up.
            if (v.name.size() <= suffix.size() ||
                v.name.compare(v.name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            t.batch_means[r.run_id][v.name.substr(0, v.name.size() - suffix.size())] = std::move(v.values);
        }
    }
    for (const StoredRun& r : t.runs)
        for (const ParamValue& p : r.params)
            if (std::find(t.param_names.begin(), t.param_names.end(), p.path) == t.param_names.end())
                t.param_names.push_back(p.path);
    std::vector<ParamPoint> of_run = run_points(t);
    t.param_names.insert(t.param_names.end(), t.scenario_keys.begin(), t.scenario_keys.end());
    std::map<std::string, size_t> point_index;
    for (const ParamPoint& point : of_run) {
        auto [it, inserted] = point_index.try_emplace(point_key(point), t.points.size());
        if (inserted) t.points.push_back(point);
        t.point_of_run.push_back(it->second);
    }
    // Sorting comes last because it renumbers point_of_run; scalars and batch means are keyed by
    // run id and need no change.
    sort_points(t);
    return t;
}

CampaignTable load_window_table(const std::string& db_path) {
    const ResultsDb db(db_path, ResultsDb::Access::ReadOnly);
    CampaignTable t;
    // The scalars' names are kept, shared; a run's own texts (its command
    // line, its scenario text) go with the run, not into a pool that would
    // keep every run's.
    TextPool names;
    db.for_each_run([&](RunRow&& row) {
        if (!row.record.complete) return;
        // read_earlier_windows takes lists of scalars and runs, so each run is passed as a list of
        // one and released before the next.
        const std::vector<StoredRun> run = {stored_run(std::move(row))};
        std::vector<StoredScalar> scalars;
        for (ScalarRow& s : db.read_scalars(row.run_id))
            if (s.module == analysis::window_module)
                scalars.push_back(
                    {row.run_id, names(std::move(s.module)), names(std::move(s.name)), s.value, s.derived, s.kernel});
        read_earlier_windows(scalars, run);
        for (StoredScalar& s : scalars) t.scalars.push_back(std::move(s));
    });
    return t;
}

std::vector<PointMetric> point_metrics(const CampaignTable& t, const std::vector<std::string>& metrics,
                                       const std::vector<ParamFilter>& where, double level) {
    std::map<int64_t, size_t> run_index;
    for (size_t i = 0; i < t.runs.size(); ++i) run_index[t.runs[i].run_id] = i;
    std::vector<bool> point_ok(t.points.size(), true);
    for (size_t p = 0; p < t.points.size(); ++p)
        for (const ParamFilter& f : where) point_ok[p] = point_ok[p] && f.matches(t.points[p]);

    // Metrics in the order first written; per metric, points in order.
    std::vector<std::pair<std::string, std::string>> metric_order;
    // The inner map is ordered by point index, which follows the sorted t.points, and each vector
    // keeps the order of t.scalars. metric_order remembers what the outer map loses: the order in
    // which metrics first appear.
    std::map<std::pair<std::string, std::string>, std::map<size_t, std::vector<double>>> values;
    for (const StoredScalar& s : t.scalars) {
        auto ri = run_index.find(s.run_id);
        if (ri == run_index.end()) continue;
        size_t point = t.point_of_run[ri->second];
        if (!point_ok[point] || !metric_wanted(metrics, s.module, s.name)) continue;
        auto key = std::make_pair(s.module, s.name);
        auto [it, inserted] = values.try_emplace(key);
        if (inserted) metric_order.push_back(key);
        it->second[point].push_back(s.value);
    }
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Probabilities: the counts of their companions, per point and run.
    std::map<std::pair<std::string, size_t>, std::map<int64_t, std::pair<double, double>>> counts;
    // Bit 1 marks that events were seen for a metric at a point and bit 2 trials, so only 3 means
    // both exist. This is kept per point, not per run: a run with one count alone keeps NaN for
    // the other.
    std::map<std::pair<std::string, size_t>, int> companions;
    // Holds the last run seen for a metric at a point, and is read only when the point has a
    // single value.
    std::map<std::pair<std::string, size_t>, int64_t> only_run;
    // Derived scalars are read here regardless of the metrics filter, so asking for a probability
    // alone still finds its companion counts.
    for (const StoredScalar& s : t.scalars) {
        auto ri = run_index.find(s.run_id);
        if (ri == run_index.end() || s.module != analysis::derived_module) continue;
        const size_t point = t.point_of_run[ri->second];
        only_run[{s.name, point}] = s.run_id;
        const std::string of = probability_of(s.name);
        if (of.empty()) continue;
        const bool events = s.name.str().ends_with(" (events)");
        auto [it, fresh] = counts[{of, point}].try_emplace(s.run_id, nan, nan);
        (events ? it->second.first : it->second.second) = s.value;
        companions[{of, point}] |= events ? 1 : 2;
    }
    auto event_counts = [&](const std::string& metric, size_t point) {
        EventCounts c;
        for (const auto& [run, en] : counts[{metric, point}]) {
            c.events.push_back(en.first);
            c.trials.push_back(en.second);
        }
        return c;
    };
    // Each probability's clumping over all its points, for the points that
    // cannot show their own.
    std::map<std::string, Dispersion> dispersion;
    // event_counts indexes counts with operator[] while this loop walks it; the key is already
    // present, so nothing is inserted. Points the filters exclude take part too, so a filtered
    // view uses the same dispersion as the full one.
    for (const auto& [key, runs] : counts)
        if (companions[key] == 3) dispersion[key.first].add(event_dispersion(event_counts(key.first, key.second)));
    std::vector<PointMetric> out;
    for (const auto& key : metric_order) {
        for (auto& [point, vals] : values[key]) {
            std::optional<EventCounts> pooled;
            const std::vector<double>* batches = nullptr;
            Dispersion campaign;
            if (key.first == analysis::derived_module) {
                if (companions[{key.second, point}] == 3) {
                    pooled = event_counts(key.second, point);
                    campaign = dispersion[key.second];
                    for (size_t r = 0; r < pooled->events.size(); ++r)
                        if (pooled->events[r] > pooled->trials[r])
                            throw CampaignError(fmt::format(
                                "probability \"{}\": its events ({:g}) exceed its trials ({:g}) at {}: it is no "
                                "probability (check what its events and trials count in [metrics])",
                                key.second, pooled->events[r], pooled->trials[r],
                                t.points[point].empty() ? std::string("the campaign's one point")
                                                        : point_text(t.points[point])));
                }
                // Batch means come from one run's series, so they are offered only when the point
                // has a single value.
                if (vals.size() == 1) {
                    auto run = t.batch_means.find(only_run[{key.second, point}]);
                    if (run != t.batch_means.end())
                        if (auto b = run->second.find(key.second); b != run->second.end()) batches = &b->second;
                }
            }
            PointInterval iv = point_interval(vals, level, pooled, batches, campaign);
            out.push_back(PointMetric{point, key.first, key.second, vals, iv.summary, iv.method, iv.note});
        }
    }
    return out;
}

std::string probability_of(const std::string& name) {
    for (const char* suffix : {" (events)", " (trials)"}) {
        const size_t n = std::strlen(suffix);
        // The strict length test rejects a name that is only a suffix. "loss (events)" has 13
        // characters and the suffix 9, which leaves "loss".
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) return name.substr(0, name.size() - n);
    }
    return "";
}

}  // namespace cellsim::campaign

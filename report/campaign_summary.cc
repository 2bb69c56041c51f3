/*
 * Builds the block that opens a campaign page and appends it to the page in a fixed order: the
 * list of facts, the folded provenance list, notes and warnings, then the table of failed runs.
 * Both lists are written into one string by one lambda, and the string is started afresh once the
 * first list is on the page. The runs are read in two orders: by run id for the scenario, base
 * seed and provenance, and in the table's own order wherever point_of_run is used, because that
 * index runs parallel to t.runs.
 */
#include "report/campaign_summary.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/core.h>

#include "campaign/earlier_names.h"
#include "analysis/window_check.h"
#include "common/count_text.h"
#include "report/report_inputs.h"
#include "report/shown_path.h"
#include "theory/switch_names.h"

namespace cellsim::report {

std::string point_label(const campaign::ParamPoint& point, size_t from) {
    std::string s;
    // The separator depends on `s` and not on `i`, so skipping the first parameters leaves no
    // leading comma. A `from` at or past the end gives an empty string.
    for (size_t i = from; i < point.size(); ++i) s += (s.empty() ? "" : ", ") + point[i].path + "=" + point[i].value;
    return s;
}

std::string replications_text(const campaign::CampaignTable& t) {
    std::vector<size_t> runs(t.points.size(), 0);
    bool campaign_runs = false;
    for (size_t i = 0; i < t.runs.size(); ++i) {
        // Failed runs are counted too, as `complete` is not looked at here.
        ++runs[t.point_of_run[i]];
        campaign_runs = campaign_runs || t.runs[i].replication >= 0;
    }
    // The empty string makes the caller leave the row out. Testing for no points also keeps the
    // two iterators below valid to dereference.
    if (!campaign_runs || runs.empty()) return "";
    const auto [lo, hi] = std::minmax_element(runs.begin(), runs.end());
    if (*lo == *hi) return fmt::format("{} per point", *lo);
    std::string s = fmt::format("{} to {} per point", *lo, *hi);
    if (runs.size() <= 12) {
        s += ":";
        for (size_t p = 0; p < runs.size(); ++p)
            s += fmt::format("{} {} at {}", p == 0 ? "" : ",", runs[p], point_label(t.points[p]));
    } else {
        s += " (the n column of each table gives the runs of each point)";
    }
    return s;
}

void campaign_summary(HtmlPage& page, const std::string& db_path, const campaign::CampaignTable& t) {
    size_t completed = 0;
    for (const auto& r : t.runs) completed += r.complete;
    // The runs in the order stored: the first one stored tells the scenario
    // and base seed, and the provenance's names come in its order.
    std::vector<const campaign::StoredRun*> rows;
    for (const campaign::StoredRun& r : t.runs) rows.push_back(&r);
    // Only pointers are sorted, so t.runs stays in step with t.point_of_run for the failed-runs
    // table.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const campaign::StoredRun* a, const campaign::StoredRun* b) { return a->run_id < b->run_id; });
    std::map<std::string, std::string> attrs;
    if (!rows.empty())
        for (const auto& [k, v] : rows.front()->attrs) attrs.emplace(k, v);
    std::string dl = "<dl class=\"summary\">";
    auto item = [&](const std::string& k, const std::string& v) {
        dl += "<dt>" + html_escape(k) + "</dt><dd>" + html_escape(v) + "</dd>";
    };
    item("results", db_path);
    if (!rows.empty()) item("scenario", shown_path(rows.front()->scenario));
    // Whatever is not complete counts as failed here, whichever status it has.
    item("runs", fmt::format("{} ({} completed, {} failed) at {}", t.runs.size(), completed, t.runs.size() - completed,
                             counted(t.points.size(), "parameter point")));
    if (const std::string reps = replications_text(t); !reps.empty()) item("replications", reps);
    for (const std::string& name : t.param_names) {
        std::vector<std::string> values;
        for (size_t p = 0; p < t.points.size(); ++p) {
            const std::string v = t.param(p, name);
            // A linear search instead of a set keeps the values in the order of the points.
            if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
        }
        std::string joined;
        for (const auto& v : values) {
            const std::string named = theory::switch_value_name(name, v);
            joined += (joined.empty() ? "" : ", ") + (named.empty() ? v : v + " (" + named + ")");
        }
        const bool scenario_entry = std::find(t.scenario_keys.begin(), t.scenario_keys.end(), name) !=
                                    t.scenario_keys.end();
        item((scenario_entry ? "scenario entry: " : "varied: ") + name, joined);
    }
    if (attrs.count(campaign::attr_base_seed)) item(campaign::attr_base_seed, attrs[campaign::attr_base_seed]);
    // Provenance: one value when every run agrees, else how many differ.
    std::vector<std::string> keys;
    std::map<std::string, std::set<std::string>> values;
    for (const campaign::StoredRun* row : rows)
        for (const auto& [k, v] : row->attrs)
            if (is_provenance(k) && k != "scenario hash") {  // the points differ in it by design
                // This test has to come before the insertion, since values[k] creates the entry it
                // looks for.
                if (!values.count(k)) keys.push_back(k);
                values[k].insert(v);
            }
    std::vector<std::string> differing;
    page.add_html(dl + "</dl>");
    // The lambda holds `dl` by reference, so the items from here on go into the second list.
    dl = "<details><summary>Provenance</summary><dl class=\"summary\">";
    for (const std::string& k : keys) {
        if (values[k].size() == 1) item(k, *values[k].begin());
        else {
            item(k, fmt::format("{} different values", values[k].size()));
            differing.push_back(k);
        }
    }
    page.add_html(dl + "</dl></details>");
    if (std::string note = campaign::scenario_split_note(t); !note.empty())
        page.add_html("<p class=\"warn\">" + html_escape("Note: " + note) + ".</p>");
    // Written after the folded section is closed, so a reader sees the warning without opening it.
    for (const std::string& k : differing)
        page.add_html("<p class=\"warn\">warning: the runs differ in their " + html_escape(k) +
                      ": they did not all run the same program on the same scenario.</p>");
    std::vector<std::vector<std::string>> failed;
    for (size_t i = 0; i < t.runs.size(); ++i)
        if (!t.runs[i].complete)
            failed.push_back({std::to_string(t.runs[i].run_number), t.runs[i].status,
                              point_label(t.points[t.point_of_run[i]], 0), t.runs[i].command});
    if (!failed.empty()) {
        page.heading("Failed runs", 3);
        page.add_html(html_table({"run", "status", "point", "command that reproduces it"}, failed, 99));
    }
}

}  // namespace cellsim::report

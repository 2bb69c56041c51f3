/*
 * Expands a campaign's parameters into the points to run and gives points and runs their text
 * keys. Values are text from expansion on: value_text writes a typed Value and parse_value_text
 * reads one back. A --vary argument goes through split_value_list and then parse_value_text entry
 * by entry, and merge_param puts such a parameter into a list of the kind expand_grid takes.
 * run_key is built on point_key, so a change to that layout changes both.
 */
#include "campaign/grid.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <fmt/format.h>

namespace cellsim::campaign {

std::string point_text(const ParamPoint& point) {
    std::string out;
    for (const ParamValue& v : point) out += fmt::format("{}{}={}", out.empty() ? "" : ", ", v.path, v.value);
    return out;
}

std::vector<ParamPoint> expand_grid(const std::vector<CampaignParam>& params) {
    // The one empty point is the prefix that the first parameter extends; starting from none would
    // leave the product empty. With a = 1, 2 and b = 3, 4 the passes give (1), (2) and then (1,3),
    // (1,4), (2,3), (2,4). A parameter without values empties the grid.
    std::vector<ParamPoint> points{ParamPoint{}};
    for (const CampaignParam& p : params) {
        std::vector<ParamPoint> next;
        next.reserve(points.size() * p.values.size());
        for (const ParamPoint& prefix : points) {
            for (const Value& v : p.values) {
                ParamPoint point = prefix;
                point.push_back({p.path, value_text(v)});
                next.push_back(std::move(point));
            }
        }
        points = std::move(next);
    }
    return points;
}

std::string point_key(const ParamPoint& point) {
    ParamPoint sorted = point;
    std::sort(sorted.begin(), sorted.end(), [](const ParamValue& a, const ParamValue& b) { return a.path < b.path; });
    // Lengths first, so no text inside a path or value can forge another point.
    std::string key;
    // Path n with value 10 gives 1:n=2:10 and a newline.
    for (const ParamValue& pv : sorted)
        key += fmt::format("{}:{}={}:{}\n", pv.path.size(), pv.path, pv.value.size(), pv.value);
    return key;
}

std::string run_key(const ParamPoint& point, int64_t replication) {
    return point_key(point) + "#" + std::to_string(replication);
}

std::string value_text(const Value& v) {
    struct Visitor {
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return fmt::format("{}", d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
    };
    return std::visit(Visitor{}, v);
}

Value parse_value_text(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    int64_t i = 0;
    auto ri = std::from_chars(first, last, i);
    // Integer comes before float, or 3 would be read as a double. The whole text has to be
    // consumed, so 10ms stays a string.
    if (!text.empty() && ri.ec == std::errc() && ri.ptr == last) return i;
    double d = 0;
    auto rd = std::from_chars(first, last, d);
    if (!text.empty() && rd.ec == std::errc() && rd.ptr == last) return d;
    if (text == "true") return true;
    if (text == "false") return false;
    return text;
}

namespace {
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    std::string t = s.substr(b, e - b + 1);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    return t;
}
}  // namespace

std::vector<std::string> split_value_list(const std::string& list) {
    std::vector<std::string> out;
    // A stray closing bracket leaves the depth at 0, so the commas after it still split.
    int depth = 0;
    bool quoted = false;
    std::string cur;
    for (char c : list) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '(' || c == '[')) ++depth;
        else if (!quoted && (c == ')' || c == ']') && depth > 0) --depth;
        if (c == ',' && depth == 0 && !quoted) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // No comma ends the last value. An empty list therefore yields one empty string, which
    // parse_vary refuses.
    out.push_back(trim(cur));
    return out;
}

CampaignParam parse_vary(const std::string& spec) {
    size_t eq = spec.find('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument(fmt::format("--vary \"{}\": expected PATH=v1,v2,...", spec));
    CampaignParam p;
    p.path = spec.substr(0, eq);
    for (const std::string& v : split_value_list(spec.substr(eq + 1))) {
        if (v.empty()) throw std::invalid_argument(fmt::format("--vary \"{}\": empty value", spec));
        p.values.push_back(parse_value_text(v));
    }
    return p;
}

void merge_param(std::vector<CampaignParam>& params, CampaignParam p) {
    for (CampaignParam& q : params) {
        if (q.path == p.path) {
            // Only the values change: the parameter keeps its place, and with it the order of the
            // grid.
            q.values = std::move(p.values);
            return;
        }
    }
    params.push_back(std::move(p));
}

}  // namespace cellsim::campaign

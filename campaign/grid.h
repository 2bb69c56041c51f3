// A campaign's parameter grid: the cartesian product of the values of its
// parameters, each point run over seeded replications.
//
// A run is identified by its parameter point and its replication number, so
// a campaign that gains values or replications keeps every run it had. The
// values are kept as text (as `--set` takes them and runParam stores them).
#ifndef CELLSIM_CAMPAIGN_GRID_H
#define CELLSIM_CAMPAIGN_GRID_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::campaign {

// One parameter's value at a point: a --set path and its value as text.
struct ParamValue {
    std::string path;
    std::string value;
    bool operator==(const ParamValue&) const = default;
};
using ParamPoint = std::vector<ParamValue>;  // in the campaign's parameter order

// Every point of the grid. The first parameter varies slowest, the last
// fastest. No parameters: one empty point.
std::vector<ParamPoint> expand_grid(const std::vector<CampaignParam>& params);

// Order-independent identity of a point (its path=value pairs sorted by path)
// and of a run of it.
std::string point_key(const ParamPoint& point);
std::string run_key(const ParamPoint& point, int64_t replication);

// A point as a user reads it: "path=value, path=value" in the campaign's
// parameter order ("" for the one point of a campaign without parameters).
std::string point_text(const ParamPoint& point);

// A value as `--set` and runParam take it: strings as they are, integers in
// decimal, floats in their shortest round-trip form, booleans true/false.
std::string value_text(const Value& v);

// A value typed as a user wrote it on the command line: integer, float,
// boolean, or else string.
Value parse_value_text(const std::string& text);

// Splits "v1,v2,..." at the commas that stand outside parentheses, brackets
// and quotes, so "uniform (1, 2),uniform (2, 4)" is two values. Values are
// trimmed; surrounding double quotes are removed.
std::vector<std::string> split_value_list(const std::string& list);

// Parses a "--vary PATH=v1,v2,..." argument. Throws UsageError-like
// std::invalid_argument naming the argument when malformed.
CampaignParam parse_vary(const std::string& spec);

// Adds `p` to `params`, replacing the values of a parameter with the same path.
void merge_param(std::vector<CampaignParam>& params, CampaignParam p);

}  // namespace cellsim::campaign

#endif

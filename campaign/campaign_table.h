// A campaign database as tables: its runs grouped into parameter points,
// and per point and metric the replication statistics. Used by `results`,
// `export` and the precision targets of `sweep`.
#ifndef CELLSIM_CAMPAIGN_CAMPAIGN_TABLE_H
#define CELLSIM_CAMPAIGN_CAMPAIGN_TABLE_H

#include <string>
#include <vector>

#include "campaign/campaign_db.h"
#include "campaign/statistics.h"

namespace cellsim::campaign {

// A metric filter: "NAME" matches the scalar NAME of any module,
// "MODULE:NAME" only that module's.
bool metric_matches(const std::string& pattern, const std::string& module, const std::string& name);
// Whether any of the patterns matches; with none, every metric is wanted.
bool metric_wanted(const std::vector<std::string>& patterns, const std::string& module, const std::string& name);

// A parameter filter "PATH=VALUE"; values compare as numbers when both are
// numbers (so 8 matches 8.0), else as text.
struct ParamFilter {
    std::string path;
    std::string value;
    static ParamFilter parse(const std::string& text);  // throws CampaignError
    bool matches(const ParamPoint& point) const;
};

struct CampaignTable {
    std::vector<std::string> param_names;  // every parameter, in first-seen order
    std::vector<ParamPoint> points;        // distinct points, in run-number order
    std::vector<StoredRun> runs;           // by run number
    std::vector<size_t> point_of_run;      // parallel to runs
    std::vector<StoredScalar> scalars;     // of complete runs, by run
    std::vector<RunMessages> warnings;     // of the runs that reported messages, by run number

    // The value of a parameter at a point, "" when the point lacks it.
    std::string param(size_t point, const std::string& name) const;
};

CampaignTable load_campaign_table(const std::string& db_path);

struct PointMetric {
    size_t point;
    std::string module;
    std::string name;
    std::vector<double> values;   // one per complete run, in run order
    Summary summary;
};

// Per point and metric, for the points passing every filter and the metrics
// matching any of `metrics` (all when empty). Ordered by module and metric
// as first written, then by point.
std::vector<PointMetric> point_metrics(const CampaignTable& t, const std::vector<std::string>& metrics = {},
                                       const std::vector<ParamFilter>& where = {});

}  // namespace cellsim::campaign

#endif

// A campaign database as tables: its runs grouped into parameter points,
// and per point and metric the replication statistics. Used by `results`,
// `export` and the precision targets of `sweep`.
#ifndef CELLSIM_CAMPAIGN_CAMPAIGN_TABLE_H
#define CELLSIM_CAMPAIGN_CAMPAIGN_TABLE_H

#include <map>
#include <string>
#include <vector>

#include "campaign/campaign_db.h"
#include "analysis/summary_statistics.h"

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
    // Every parameter, in first-seen order, then the scenario_keys.
    std::vector<std::string> param_names;
    // The entries of the scenario text (campaign/scenario_identity.h) in
    // which completed runs with the same parameters differ: runs of different
    // scenarios, each told apart by its values of these entries as if they
    // were parameters, so that no statistic pools them. Empty when every
    // point's runs are replications of one scenario.
    std::vector<std::string> scenario_keys;
    std::vector<ParamPoint> points;     // distinct points, by their values (numbers as numbers)
    std::vector<StoredRun> runs;        // by run number
    std::vector<size_t> point_of_run;   // parallel to runs
    std::vector<StoredScalar> scalars;  // of complete runs, by run
    std::vector<RunMessages> warnings;  // of the runs that reported messages, by run number
    // Batch means kept by complete runs: run id -> metric name -> values.
    std::map<int64_t, std::map<std::string, std::vector<double>>> batch_means;

    // The value of a parameter at a point, "" when the point lacks it.
    std::string param(size_t point, const std::string& name) const;
};

CampaignTable load_campaign_table(const std::string& db_path);
// The window module's scalars of the complete runs, and nothing else: what
// the notes on start-up transients read (campaign_window_warnings,
// campaign_window_notes), read one run at a time. No runs, no points.
CampaignTable load_window_table(const std::string& db_path);

// What a reader says when the table's scenario_keys are not empty ("" when
// they are): the runs differ in their scenario, and in which entries.
std::string scenario_split_note(const CampaignTable& t);

struct PointMetric {
    size_t point;
    std::string module;
    std::string name;
    std::vector<double> values;  // one per complete run, in run order
    analysis::Summary summary;   // with the interval of point_interval()
    std::string method, note;    // how the interval was found (PointInterval)
};

// Per point and metric, for the points passing every filter and the metrics
// matching any of `metrics` (all when empty). Ordered by module and metric
// as first written, then by point.
// The intervals are those of point_interval() at `level`: a metric "M" of
// module "metrics" with "M (events)" and "M (trials)" beside it is a
// probability.
std::vector<PointMetric> point_metrics(const CampaignTable& t, const std::vector<std::string>& metrics = {},
                                       const std::vector<ParamFilter>& where = {}, double level = 0.95);

// A probability metric's companion counts, "M (events)" and "M (trials)":
// the name of the metric they belong to, or "" for any other name.
std::string probability_of(const std::string& name);

}  // namespace cellsim::campaign

#endif

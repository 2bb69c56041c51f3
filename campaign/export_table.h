// Tidy long tables of a campaign, for pandas and R as they are:
//
//   runs:   run, <one column per parameter>, replication, seed, module, metric, value
//           one row per completed run and scalar (derived metrics included)
//   points: <one column per parameter>, module, metric, n, mean, stddev, ci_lo, ci_hi
//           one row per parameter point and metric (the interval of point_interval.h;
//           an upper bound has ci_lo 0, a single run without batch means none)
//
//   vectors: run, <one column per parameter>, replication, seed, module, vector, time, value
//           one row per sample of every completed run's vectors (series, batch means)
//
// CSV (RFC 4180 quoting): NaN is an empty field, infinities "inf"/"-inf".
// JSON: an array of records; NaN is null, infinities 1e999/-1e999 (read as
// infinity by Python's json, pandas and R's jsonlite); parameter values that
// are numbers are written as numbers. Numbers keep every digit (the
// shortest text that reads back as the same double).
//
// Wide (one row per run or point, for a one-line pandas.read_csv):
//   runs:   run, name (<campaign>/<point>/<replication>), <one column per parameter>, replication, seed,
//           <one column per metric>
//           one row per completed run
//   points: <one column per parameter>, then per metric M: n(M), mean(M),
//           stddev(M), ci_lo(M), ci_hi(M)
//   A metric's column is its name, or MODULE:NAME where several modules
//   write that name.
//
// With interval (points only): long tables gain "halfwidth", "interval" and
// "interval note" after ci_hi, wide ones halfwidth(M), interval(M) and
// interval note(M) after ci_hi(M): the half-width `results` shows as "+/-",
// how the interval was made ("t", "t, clipped to [0, 1]", "counts", "upper
// bound", "batch means", "none") and why, as `results` shows them.
//
// With theory (points only): long tables gain "theory" and "theory method"
// after ci_hi, on every row; wide ones gain theory(M) and theory method(M)
// after ci_hi(M) for each derived metric M (whether the theory gives it or
// not, so the columns are those of every scenario). The
// method is "product form, exact" or "fixed point, approximate"; both are
// empty (NaN, "") where the point has no theory of that metric.
//
// Vectors: `vectors` (NAME or MODULE:NAME) keeps only the series they name.
// The column names and layout are frozen: analysis scripts depend on them.
#ifndef CELLSIM_CAMPAIGN_EXPORT_TABLE_H
#define CELLSIM_CAMPAIGN_EXPORT_TABLE_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "campaign/campaign_table.h"

namespace cellsim::campaign {

enum class ExportFormat { Csv, Json };

// The theory of one metric at each parameter point (indexed as the table's
// points): NaN and "" where the point has none.
struct MetricTheory {
    std::vector<double> value;
    std::vector<std::string> method;
};

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    bool points = false;               // the per-point table instead of the per-run one
    bool wide = false;                 // one row per run (or point), a column per metric
    bool provenance = false;           // run, name, value: each run's provenance entries
    std::vector<std::string> metrics;  // filters, as for `results`
    std::vector<ParamFilter> where;
    double level = 0.95;               // of the points' intervals (see point_interval.h)
    std::string vectors_db;            // non-empty: the vectors of this database's runs, one row per sample
    std::vector<std::string> vectors;  // with vectors_db: only these series (NAME or MODULE:NAME); none: all
    bool interval = false;             // the interval columns of the points' tables
    bool theory = false;               // the theory columns of the points' tables
    std::map<std::string, MetricTheory> theory_of;  // by derived metric name: its theory at each point
};

// Throws CampaignError, naming the closest names, for a vector pattern that
// no completed run of `t` (read from `db`) has.
void check_vector_patterns(const CampaignTable& t, const std::string& db, const std::vector<std::string>& patterns);

void export_table(std::ostream& out, const CampaignTable& t, const ExportOptions& opt);

}  // namespace cellsim::campaign

#endif

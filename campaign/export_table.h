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
// The column names and layout are frozen: analysis scripts depend on them.
#ifndef CELLSIM_CAMPAIGN_EXPORT_TABLE_H
#define CELLSIM_CAMPAIGN_EXPORT_TABLE_H

#include <ostream>
#include <string>
#include <vector>

#include "campaign/campaign_table.h"

namespace cellsim::campaign {

enum class ExportFormat { Csv, Json };

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    bool points = false;               // the per-point table instead of the per-run one
    bool wide = false;                 // one row per run (or point), a column per metric
    bool provenance = false;           // run, name, value: each run's provenance entries
    std::vector<std::string> metrics;  // filters, as for `results`
    std::vector<ParamFilter> where;
    double level = 0.95;     // of the points' intervals (see point_interval.h)
    std::string vectors_db;  // non-empty: the vectors of this database's runs, one row per sample
};

void export_table(std::ostream& out, const CampaignTable& t, const ExportOptions& opt);

}  // namespace cellsim::campaign

#endif

// Vega specifications of the report's charts, as JSON text. Mark names
// are fixed ("points", "intervals", "lines", "theory", "cells", "wrapped",
// "boundary", "power"): the browser tests count the items under them.
#ifndef CELLSIM_REPORT_CHART_SPECS_H
#define CELLSIM_REPORT_CHART_SPECS_H

#include <cstdint>
#include <string>
#include <vector>

namespace cellsim::report {

// A number for the chart data: shortest round-trip form, null when not
// finite (common/json_text.h).
std::string json_number(double v);

// A metric's mean with its confidence interval against a parameter, one
// line per value of `series` (empty: one line); the series' legend stands
// right of the plot, its labels whole.
struct MetricPoint {
    double x = 0;        // the parameter's value when numeric
    std::string x_text;  // its text (the axis when not numeric)
    std::string series;
    double mean = 0, lo = 0, hi = 0;  // lo, hi NaN: no interval (n < 2)
};
struct TheoryPoint {
    double x = 0;
    std::string x_text;
    std::string series;
    double y = 0;
};
// A dimensioning drawn over the metric's chart: the target's value as a
// horizontal line (mark "target"), the root as a vertical rule ("root_rule": Vega keeps "root" for the chart itself)
// over its interval shaded ("root_interval"), the theory's root as a dotted
// rule ("theory_root"); each labelled with its numbers ("target_label",
// "root_label", "theory_root_label"). Numeric x only.
struct DimensionMarks {
    bool shown = false;
    double target = 0;
    double root = 0, low = 0, high = 0;  // root NaN: the target holds over the whole range
    double theory_root = 0;              // NaN: no theory
    std::string target_label, root_label, theory_label;
};
struct MetricChart {
    std::string title, x_title, y_title, series_title;
    bool x_numeric = true;  // false: categories along x, each series' points side by side, no lines between them
    bool log_y = false;     // a log y axis: values and interval ends at or below 0 are left out
    std::string level_text = "95%";   // the intervals' confidence level, for the tooltips
    std::vector<MetricPoint> points;  // ordered by series, then x
    std::vector<TheoryPoint> theory;  // may be empty
    std::string theory_label;         // legend text of the theory line
    DimensionMarks dimension;
};
std::string metric_chart_spec(const MetricChart& chart);

// The hexagonal map: one hexagon per cell (mark "cells") and a faded one
// per wrapped neighbour position outside the grid (mark "wrapped"),
// labelled with the cell it stands for.
struct HexCell {
    double x = 0, y = 0;  // centre, in units of the distance between neighbouring centres
    int cell = 0;         // the cell shown (for a wrapped position: the cell it wraps to)
    bool wrapped = false;
    double value = 0;  // what the colour shows (cells only); NaN: not recorded
    std::string tooltip;
};
struct HexMap {
    std::string title, value_title;
    std::string scheme = "blues";  // Vega colour scheme
    std::vector<HexCell> cells;
    bool labels = true;  // cell numbers inside the hexagons
};
std::string hex_map_spec(const HexMap& map);

// An admission region: the largest class-0 count against the other-class
// count (mark "boundary", one line per series), or the largest power there
// (mark "power").
struct RegionSeries {
    std::string name;
    std::vector<int> other, class0;
    std::vector<double> pmax;
};
std::string region_chart_spec(const std::string& title, const std::vector<RegionSeries>& series, bool power);

// Values against simulated time (mark "lines", one line per series), with
// the detected end of the start-up transient of each series (mark
// "transient") and the warm-up (mark "warmup") as vertical rules.
struct SeriesLine {
    std::string series;
    std::vector<double> t, v;
    double transient = 0;  // NaN: none detected
    double warmup = 0;     // NaN or 0: none
};
std::string series_chart_spec(const std::string& title, const std::string& y_title, const std::string& series_title,
                              const std::vector<SeriesLine>& lines);

}  // namespace cellsim::report

#endif

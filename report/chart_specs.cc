/*
 * Turns plain chart data into Vega v5 specifications, written as JSON text with fmt. Each of the
 * four builders first writes its data rows as comma-joined objects, then prepares optional
 * fragments as strings that stay empty when not wanted, and last puts everything into one
 * template. Scales and marks refer to the data sets by name, so a data set and its users have to
 * be renamed together. fmt does not parse inserted text again: braces are doubled inside format
 * strings and single in the plain fragments passed as arguments.
 */
#include "report/chart_specs.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "common/json_text.h"

namespace cellsim::report {

// Writes NaN and infinity as null, since JSON has no number for them. The specs count on this: a
// metric point's tooltip and a map cell's fill test isValid, which is false for null.
std::string json_number(double v) { return cellsim::json_number(v, JsonNonFinite::null); }

namespace {

// A piece from the middle of a JSON object, without outer braces or a trailing comma: each
// template places it after the height and adds the comma itself.
const char* const look = R"("background": "white", "padding": 8,
  "config": {"axis": {"labelFont": "sans-serif", "titleFont": "sans-serif", "labelFontSize": 11, "titleFontSize": 12,
                      "titleFontWeight": 600, "gridColor": "#e8eaed", "domainColor": "#888", "tickColor": "#888"},
             "legend": {"labelFont": "sans-serif", "titleFont": "sans-serif", "labelFontSize": 11, "titleFontSize": 12},
             "title": {"font": "sans-serif", "fontSize": 14, "fontWeight": 600, "anchor": "start", "offset": 10}})";

// Categories put each series' point beside the others' (by "dx" pixels).
std::string x_channel(bool numeric) {
    // On categories the offset is read from the row, so a mark that uses this channel needs a data
    // set whose rows carry dx. The theory rows carry a dx of 0 for that reason.
    return numeric ? R"("x": {"scale": "x", "field": "x"})"
                   : R"("x": {"scale": "x", "field": "xt", "offset": {"field": "dx"}})";
}

// The two ends of an interval's cap, 4 px to each side of the point. On categories the row's own
// dx has to be added to those 4 px, hence the expression: with dx = 10 the cap runs from 6 to 14
// px right of the category's centre.
std::string cap_channels(bool numeric) {
    return numeric
               ? R"("x": {"scale": "x", "field": "x", "offset": -4}, "x2": {"scale": "x", "field": "x", "offset": 4})"
               : R"("x": {"signal": "scale('x', datum.xt) + datum.dx - 4"}, "x2": {"signal": "scale('x', datum.xt) + datum.dx + 4"})";
}

}  // namespace

// A point is written up to twice: into point_data when its mean can be drawn, and into
// interval_data when both of its bounds can be drawn as well. The interval marks therefore never
// meet a missing bound. Theory values have a data set of their own, and the dimension marks bring
// four more that exist only when they are shown.
std::string metric_chart_spec(const MetricChart& c) {
    std::vector<std::string> series;  // in the order of the points
    // Points that are skipped further down still register their series here, so a series keeps its
    // place beside the others whether or not all its points can be drawn.
    for (const MetricPoint& p : c.points)
        if (std::find(series.begin(), series.end(), p.series) == series.end()) series.push_back(p.series);
    // Side by side within a category, 10 px apart, centred on it.
    auto dx = [&](const std::string& name) {
        // The names asked for come from c.points, so the search finds them. Two series stand at -5
        // and +5 px, three at -10, 0 and +10, and a single one at 0. On a numeric x there is no
        // shift, because it would misstate the x value.
        const size_t k = std::find(series.begin(), series.end(), name) - series.begin();
        return c.x_numeric ? 0.0 : 10.0 * ((double)k - (double)(series.size() - 1) / 2);
    };
    // A logarithm has no value at 0 or below, so with a log axis such values are left out.
    auto shown = [&](double v) { return std::isfinite(v) && (!c.log_y || v > 0); };
    std::string points, intervals, theory;
    size_t longest = c.series_title.size();
    for (const MetricPoint& p : c.points) {
        // A point whose mean cannot be drawn loses its interval too, since this skips both lists.
        if (!shown(p.mean)) continue;
        // Starts from the title's length and grows with the names that are shown. The length is in
        // bytes, so a name with non-ASCII letters makes the limit wider than needed, not narrower.
        longest = std::max(longest, p.series.size());
        // Written without the outer braces' separator because the same text goes into both lists.
        // The bounds are kept even where no interval is drawn, as the point's tooltip reads them;
        // a null lower bound makes it say "n < 2".
        const std::string row = fmt::format(
            R"("x": {}, "xt": {}, "dx": {}, "series": {}, "mean": {}, "lo": {}, "hi": {})", json_number(p.x),
            json_string(p.x_text), json_number(dx(p.series)), json_string(p.series), json_number(p.mean),
            json_number(p.lo), json_number(p.hi));
        points += (points.empty() ? "{" : ", {") + row + "}";
        // Both ends or nothing: on a log axis a mean of 0.02 with bounds -0.01 and 0.05 keeps its
        // point but gets no interval, since the lower end has no place on the axis.
        if (shown(p.lo) && shown(p.hi)) intervals += (intervals.empty() ? "{" : ", {") + row + "}";
    }
    for (const TheoryPoint& t : c.theory) {
        // If no value passes this test, `theory` stays empty, and that later leaves out the
        // theory's line and its label.
        if (!shown(t.y)) continue;
        theory += fmt::format(R"({}{{"x": {}, "xt": {}, "dx": 0, "series": {}, "y": {}}})", theory.empty() ? "" : ", ",
                              json_number(t.x), json_string(t.x_text), json_string(t.series), json_number(t.y));
    }
    // A lone series gets no legend, and its theory is drawn in dark grey instead of the series'
    // colour.
    const bool several = series.size() > 1;
    // With categories, only the shown points name the places on the axis, so a theory value needs
    // a point with the same text to be placed. The padding of 0.5 leaves half a step free at
    // either end.
    const std::string x_scale = c.x_numeric
                                    ? R"({"name": "x", "type": "linear", "zero": false, "nice": true, "range": "width",
                 "domain": {"fields": [{"data": "point_data", "field": "x"}, {"data": "theory_data", "field": "x"}]}})"
                                    : R"({"name": "x", "type": "point", "padding": 0.5, "range": "width",
                 "domain": {"data": "point_data", "field": "xt"}})";
    const std::string x = x_channel(c.x_numeric);
    // With a longest name of 20 characters, the limits below come to 16 + 7 * 20 = 156 px for the
    // labels and 16 + 8 * 20 = 176 px for the title.
    std::string legends;
    // Right of the plot, where it covers no point, and wide enough for
    // its longest label (about 7 px a character at 11 px).
    if (several)
        legends = fmt::format(R"(, "legends": [{{"stroke": "color", "fill": "color", "title": {}, "orient": "right",
                                                  "symbolType": "circle", "labelLimit": {}, "titleLimit": {}}}])",
                              json_string(c.series_title), 16 + 7 * longest, 16 + 8 * longest);
    // Lines join a series' points along a numeric x only: categories have no order between them.
    std::string lines;
    // The facet splits the rows by series so that each gets a line of its own. A line mark joins
    // its rows in the order they stand, so the points of a series have to arrive sorted by x. The
    // fragment ends in a comma because the interval marks follow it in the list.
    if (c.x_numeric)
        lines = fmt::format(R"(
    {{"type": "group", "from": {{"facet": {{"name": "series_points", "data": "point_data", "groupby": "series"}}}},
     "marks": [{{"type": "line", "name": "lines", "from": {{"data": "series_points"}},
                 "encode": {{"enter": {{{x}, "y": {{"scale": "y", "field": "mean"}},
                                     "stroke": {{"scale": "color", "field": "series"}}, "strokeWidth": {{"value": 2}}}}}}}}]}},)",
                            fmt::arg("x", x));
    // The theory: a dashed line along a numeric x, a dash at each category,
    // in each series' colour where there are several.
    const std::string theory_stroke = several ? R"("stroke": {"scale": "color", "field": "series"})"
                                              : R"("stroke": {"value": "#333"})";
    // The dash at a category is a symbol, whose size is an area: 900 makes it 30 px wide, enough
    // to span three series standing 10 px apart. The line for a numeric x is faceted in the same
    // way as the points' lines.
    const std::string theory_line =
        c.x_numeric
            ? fmt::format(
                  R"({{"type": "group", "from": {{"facet": {{"name": "theory_series", "data": "theory_data", "groupby": "series"}}}},
     "marks": [{{"type": "line", "name": "theory", "from": {{"data": "theory_series"}},
                 "encode": {{"enter": {{{x}, "y": {{"scale": "y", "field": "y"}}, {stroke},
                                     "strokeWidth": {{"value": 1.6}}, "strokeDash": {{"value": [6, 4]}}}}}}}}]}})",
                  fmt::arg("x", x), fmt::arg("stroke", theory_stroke))
            : fmt::format(R"({{"type": "symbol", "name": "theory", "from": {{"data": "theory_data"}},
     "encode": {{"enter": {{{x}, "y": {{"scale": "y", "field": "y"}}, "shape": {{"value": "stroke"}}, "size": {{"value": 900}},
                         {stroke}, "strokeWidth": {{"value": 1.6}}, "strokeDash": {{"value": [6, 4]}}}}}}}})",
                          fmt::arg("x", x), fmt::arg("stroke", theory_stroke));
    std::string theory_marks;
    // The label hangs on theory_end, which keeps one row, that with the largest x, so it is
    // written once even where several series have a theory. Right alignment makes it run back over
    // the plot from that last value, not out past the edge. The fragment starts with a comma
    // because it follows the points, and theory_line goes in as an argument, already formatted.
    if (!theory.empty())
        theory_marks = fmt::format(R"(,
    {theory_line},
    {{"type": "text", "name": "theory_label", "from": {{"data": "theory_end"}},
     "encode": {{"enter": {{{x}, "y": {{"scale": "y", "field": "y"}}, "dx": {{"value": -4}}, "dy": {{"value": -8}},
                         "align": {{"value": "right"}}, "text": {{"value": {label}}}, "fill": {{"value": "#333"}},
                         "font": {{"value": "sans-serif"}}, "fontSize": {{"value": 11}}}}}}}})",
                                   fmt::arg("x", x), fmt::arg("label", json_string(c.theory_label)),
                                   fmt::arg("theory_line", theory_line));
    const DimensionMarks& dm = c.dimension;
    // A target crossing is a position along x, which categories do not have, so they get none of
    // these marks even when `shown` is set.
    const bool dim = dm.shown && c.x_numeric;
    std::string dim_data, dim_x_fields, dim_y_fields, dim_under, dim_over;
    if (dim) {
        const bool rooted = std::isfinite(dm.root);
        // The band needs the root as well as both of its ends. Whatever is not finite leaves its
        // data set as an empty list; the marks on that set then draw nothing, so the fragments
        // below need no variants.
        const bool interval = rooted && std::isfinite(dm.low) && std::isfinite(dm.high);
        const bool theory_root = std::isfinite(dm.theory_root);
        dim_data = fmt::format(
            R"(,
    {{"name": "target_data", "values": [{{"y": {}, "label": {}}}]}},
    {{"name": "root_data", "values": [{}]}},
    {{"name": "root_interval_data", "values": [{}]}},
    {{"name": "theory_root_data", "values": [{}]}})",
            json_number(dm.target), json_string(dm.target_label),
            rooted ? fmt::format(R"({{"x": {}, "label": {}}})", json_number(dm.root), json_string(dm.root_label)) : "",
            interval ? fmt::format(R"({{"lo": {}, "hi": {}}})", json_number(dm.low), json_number(dm.high)) : "",
            theory_root
                ? fmt::format(R"({{"x": {}, "label": {}}})", json_number(dm.theory_root), json_string(dm.theory_label))
                : "");
        // The roots and the interval's ends join the domain of the x axis, so that they are in
        // view even outside the points: with points from 10 to 40 and a root at 55, the axis
        // reaches at least 55. The next string does the same for the target on the y axis.
        dim_x_fields = R"(, {"data": "root_data", "field": "x"}, {"data": "root_interval_data", "field": "lo"},
                         {"data": "root_interval_data", "field": "hi"}, {"data": "theory_root_data", "field": "x"})";
        dim_y_fields = R"(, {"data": "target_data", "field": "y"})";
        // Vega draws marks in list order, and this band comes first, so that it lies beneath the
        // lines and points. That place is also why the fragment ends in a comma.
        dim_under = R"(
    {"type": "rect", "name": "root_interval", "from": {"data": "root_interval_data"},
     "encode": {"enter": {"x": {"scale": "x", "field": "lo"}, "x2": {"scale": "x", "field": "hi"},
                         "y": {"value": 0}, "y2": {"signal": "height"}, "fill": {"value": "#4c78a8"},
                         "fillOpacity": {"value": 0.16}}}},)";
        // These marks come last and so lie over all others, which is why the fragment begins with
        // a comma. The two root labels stand at different heights, 12 and 26 px from the top, so
        // that they do not print over each other when the measured and the theoretical root are
        // close together.
        dim_over = R"(,
    {"type": "rule", "name": "target", "from": {"data": "target_data"},
     "encode": {"enter": {"x": {"value": 0}, "x2": {"signal": "width"}, "y": {"scale": "y", "field": "y"},
                         "stroke": {"value": "#c0392b"}, "strokeWidth": {"value": 1.5}}}},
    {"type": "text", "name": "target_label", "from": {"data": "target_data"},
     "encode": {"enter": {"x": {"value": 4}, "y": {"scale": "y", "field": "y"}, "dy": {"value": -5},
                         "text": {"field": "label"}, "fill": {"value": "#c0392b"},
                         "font": {"value": "sans-serif"}, "fontSize": {"value": 11}}}},
    {"type": "rule", "name": "root_rule", "from": {"data": "root_data"},
     "encode": {"enter": {"x": {"scale": "x", "field": "x"}, "y": {"value": 0}, "y2": {"signal": "height"},
                         "stroke": {"value": "#1f4e79"}, "strokeWidth": {"value": 2}}}},
    {"type": "text", "name": "root_label", "from": {"data": "root_data"},
     "encode": {"enter": {"x": {"scale": "x", "field": "x"}, "dx": {"value": 4}, "y": {"value": 12},
                         "text": {"field": "label"}, "fill": {"value": "#1f4e79"},
                         "font": {"value": "sans-serif"}, "fontSize": {"value": 11}}}},
    {"type": "rule", "name": "theory_root", "from": {"data": "theory_root_data"},
     "encode": {"enter": {"x": {"scale": "x", "field": "x"}, "y": {"value": 0}, "y2": {"signal": "height"},
                         "stroke": {"value": "#333"}, "strokeWidth": {"value": 1.4}, "strokeDash": {"value": [2, 3]}}}},
    {"type": "text", "name": "theory_root_label", "from": {"data": "theory_root_data"},
     "encode": {"enter": {"x": {"scale": "x", "field": "x"}, "dx": {"value": 4}, "y": {"value": 26},
                         "text": {"field": "label"}, "fill": {"value": "#333"},
                         "font": {"value": "sans-serif"}, "fontSize": {"value": 11}}}})";
    }
    // For a numeric x the list of fields is left open, the dimension fields are added, and only
    // then are the brackets closed. Without dimension marks the added string is empty and the
    // domain covers just points and theory.
    const std::string x_scale_text =
        c.x_numeric ? R"({"name": "x", "type": "linear", "zero": false, "nice": true, "range": "width",
                 "domain": {"fields": [{"data": "point_data", "field": "x"}, {"data": "theory_data", "field": "x"})" +
                          dim_x_fields + "]}}"
                    : x_scale;
    // The marks are drawn in this order: band, lines, intervals with their caps, points, theory,
    // dimension marks. Each optional fragment brings its own comma, so the list stays valid JSON
    // when one is empty. Titles arrive through json_string with their quotes included, whereas
    // level_text is inserted as it is, inside a quoted key of the tooltip expression, and so must
    // not hold quotes itself. On a log axis "zero" has to be false, as the scale cannot contain 0.
    return fmt::format(R"({{
  "$schema": "https://vega.github.io/schema/vega/v5.json",
  "width": 460, "height": 290, {look},
  "title": {{"text": {title}}},
  "data": [
    {{"name": "point_data", "values": [{points}]}},
    {{"name": "interval_data", "values": [{intervals}]}},
    {{"name": "theory_data", "values": [{theory}]}},
    {{"name": "theory_end", "source": "theory_data", "transform": [
      {{"type": "window", "ops": ["row_number"], "as": ["k"], "sort": {{"field": "x", "order": "descending"}}}},
      {{"type": "filter", "expr": "datum.k === 1"}}]}}{dim_data}
  ],
  "scales": [
    {x_scale},
    {{"name": "y", "type": {y_type}, "zero": {y_zero}, "nice": true, "range": "height",
     "domain": {{"fields": [{{"data": "point_data", "field": "mean"}}, {{"data": "interval_data", "field": "lo"}},
                           {{"data": "interval_data", "field": "hi"}}, {{"data": "theory_data", "field": "y"}}{dim_y_fields}]}}}},
    {{"name": "color", "type": "ordinal", "range": "category", "domain": {{"data": "point_data", "field": "series"}}}}
  ],
  "axes": [
    {{"orient": "bottom", "scale": "x", "title": {x_title}, "grid": false}},
    {{"orient": "left", "scale": "y", "title": {y_title}, "grid": true}}
  ]{legends},
  "marks": [{dim_under}{lines}
    {{"type": "rule", "name": "intervals", "from": {{"data": "interval_data"}},
     "encode": {{"enter": {{{x}, "y": {{"scale": "y", "field": "lo"}}, "y2": {{"scale": "y", "field": "hi"}},
                         "stroke": {{"scale": "color", "field": "series"}}, "strokeWidth": {{"value": 1.5}}}}}}}},
    {{"type": "rule", "name": "caps_lo", "from": {{"data": "interval_data"}},
     "encode": {{"enter": {{{caps}, "y": {{"scale": "y", "field": "lo"}}, "stroke": {{"scale": "color", "field": "series"}}}}}}}},
    {{"type": "rule", "name": "caps_hi", "from": {{"data": "interval_data"}},
     "encode": {{"enter": {{{caps}, "y": {{"scale": "y", "field": "hi"}}, "stroke": {{"scale": "color", "field": "series"}}}}}}}},
    {{"type": "symbol", "name": "points", "from": {{"data": "point_data"}},
     "encode": {{"enter": {{{x}, "y": {{"scale": "y", "field": "mean"}}, "size": {{"value": 46}},
                         "fill": {{"scale": "color", "field": "series"}}, "stroke": {{"value": "white"}}, "strokeWidth": {{"value": 1}},
                         "tooltip": {{"signal": "{{'mean': format(datum.mean, '.4~g'), '{level} CI': isValid(datum.lo) ? format(datum.lo, '.4~g') + ' .. ' + format(datum.hi, '.4~g') : 'n < 2', 'at': datum.xt}}"}}}}}}}}{theory_marks}{dim_over}
  ]
}})",
                       fmt::arg("look", look), fmt::arg("title", json_string(c.title)), fmt::arg("points", points),
                       fmt::arg("intervals", intervals), fmt::arg("theory", theory), fmt::arg("x_scale", x_scale_text),
                       fmt::arg("x_title", json_string(c.x_title)), fmt::arg("y_title", json_string(c.y_title)),
                       fmt::arg("legends", legends), fmt::arg("x", x), fmt::arg("caps", cap_channels(c.x_numeric)),
                       fmt::arg("lines", lines), fmt::arg("level", c.level_text),
                       fmt::arg("y_type", c.log_y ? "\"log\"" : "\"linear\""),
                       fmt::arg("y_zero", c.log_y ? "false" : "true"), fmt::arg("theory_marks", theory_marks),
                       fmt::arg("dim_data", dim_data), fmt::arg("dim_y_fields", dim_y_fields),
                       fmt::arg("dim_under", dim_under), fmt::arg("dim_over", dim_over));
}

// Sizes the plot from the extent of the cells so that one unit has the same length in pixels along
// both axes, without which the hexagons would not meet. Wrapped cells have a data set of their
// own: they are drawn first, in grey with a dashed edge, and their values stay out of the colour
// domain.
std::string hex_map_spec(const HexMap& m) {
    // With no cells these zeros stand, and the spans below become 1.2 and 1.3, so the divisions
    // still have a divisor above zero.
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    std::string cells, wrapped;
    bool first = true;
    for (const HexCell& h : m.cells) {
        // The first cell sets all four bounds. Without the flag, a grid lying wholly at x > 0
        // would keep 0 as its left edge. Wrapped cells count here as well, since they need room on
        // the map too.
        if (first || h.x < min_x) min_x = h.x;
        if (first || h.x > max_x) max_x = h.x;
        if (first || h.y < min_y) min_y = h.y;
        if (first || h.y > max_y) max_y = h.y;
        first = false;
        const std::string row = fmt::format(R"({{"x": {}, "y": {}, "cell": {}, "value": {}, "tip": {}}})",
                                            json_number(h.x), json_number(h.y), h.cell, json_number(h.value),
                                            json_string(h.tooltip));
        std::string& list = h.wrapped ? wrapped : cells;
        list += (list.empty() ? "" : ", ") + row;
    }
    // Pointy-top hexagons: neighbours one unit apart side by side, rows
    // sqrt(3)/2 apart. The pixel size keeps big grids within the page.
    const double span_x = max_x - min_x + 1.2, span_y = max_y - min_y + 1.3;
    // The tighter direction decides. Cells from 0 to 9 across and 0 to 6 down have spans of 10.2
    // and 7.3, which allow 42.2 and 54.8 px; the unit is 42.2 px and the plot about 430 by 308 px.
    // The 1.2 and 1.3 in the spans are twice the 0.6 and 0.65 put around the scales' domains
    // below, and have to change with them, or a unit would differ between the axes.
    const double unit = std::fmin(430.0 / span_x, 400.0 / span_y);
    const double width = span_x * unit, height = span_y * unit;
    // A hexagon one unit wide between its upright sides has its corners 0.577 units from the
    // centre, which the margin of 0.65 above and below leaves room for.
    const double radius = unit / std::sqrt(3.0);     // centre to corner
    // The path's corners lie at distance 1 from its centre, so an area of (2 * radius)^2 would put
    // them exactly at `radius`. Taking 0.97 of it shortens every length by about 1.5 percent,
    // which leaves a thin gap between neighbours.
    const double size = 4 * radius * radius * 0.97;  // Vega sizes a custom shape by its [-1, 1] box
    // Keeps the cell number inside its hexagon: at 25 px per unit the font is 8.5 px, while at 42
    // px the 14.3 px it would get is cut to 12.
    const double font = std::fmin(12.0, unit * 0.34);
    std::string labels;
    // A number turns white above the middle of the colour domain, which suits a scheme that
    // darkens as values rise. The labels are not interactive, so the pointer reaches the cell
    // beneath, and that is the mark with the tooltip.
    if (m.labels)
        labels = fmt::format(R"(,
    {{"type": "text", "name": "cell_labels", "from": {{"data": "cell_data"}}, "interactive": false,
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "x"}}, "y": {{"scale": "y", "field": "y"}}, "text": {{"field": "cell"}},
                         "align": {{"value": "center"}}, "baseline": {{"value": "middle"}}, "fontSize": {{"value": {font}}},
                         "font": {{"value": "sans-serif"}},
                         "fill": {{"signal": "datum.value > (domain('color')[0] + domain('color')[1]) / 2 ? 'white' : '#1d2329'"}}}}}}}},
    {{"type": "text", "name": "wrapped_labels", "from": {{"data": "wrapped_data"}}, "interactive": false,
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "x"}}, "y": {{"scale": "y", "field": "y"}}, "text": {{"field": "cell"}},
                         "align": {{"value": "center"}}, "baseline": {{"value": "middle"}}, "fontSize": {{"value": {font}}},
                         "font": {{"value": "sans-serif"}}, "fill": {{"value": "#8a949c"}}, "fontStyle": {{"value": "italic"}}}}}}}})",
                             fmt::arg("font", json_number(font)));
    // The y range starts at pixel 0, the top of the plot, so a cell with a larger y is drawn
    // lower. The hexagon path has corners at the top and bottom and at x = 0.866, which is
    // sqrt(3)/2, on either side. The legend's gradient follows the plot's height up to 260 px, so
    // a flat map does not get a legend taller than itself.
    return fmt::format(R"({{
  "$schema": "https://vega.github.io/schema/vega/v5.json",
  "width": {width}, "height": {height}, {look},
  "title": {{"text": {title}}},
  "data": [{{"name": "cell_data", "values": [{cells}]}}, {{"name": "wrapped_data", "values": [{wrapped}]}}],
  "scales": [
    {{"name": "x", "type": "linear", "domain": [{x0}, {x1}], "range": [0, {width}], "zero": false, "nice": false}},
    {{"name": "y", "type": "linear", "domain": [{y0}, {y1}], "range": [0, {height}], "zero": false, "nice": false}},
    {{"name": "color", "type": "linear", "scheme": {scheme}, "zero": false, "nice": false,
     "domain": {{"data": "cell_data", "field": "value"}}}}
  ],
  "legends": [{{"fill": "color", "title": {value_title}, "orient": "right", "gradientLength": {legend_length}}}],
  "marks": [
    {{"type": "symbol", "name": "wrapped", "from": {{"data": "wrapped_data"}},
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "x"}}, "y": {{"scale": "y", "field": "y"}}, "shape": {{"value": "{hexagon}"}},
                         "size": {{"value": {size}}}, "fill": {{"value": "#f3f4f5"}}, "stroke": {{"value": "#b9c0c6"}},
                         "strokeDash": {{"value": [3, 2]}}, "strokeWidth": {{"value": 1}},
                         "tooltip": {{"field": "tip"}}}}}}}},
    {{"type": "symbol", "name": "cells", "from": {{"data": "cell_data"}},
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "x"}}, "y": {{"scale": "y", "field": "y"}}, "shape": {{"value": "{hexagon}"}},
                         "size": {{"value": {size}}}, "stroke": {{"value": "white"}}, "strokeWidth": {{"value": 1}},
                         "fill": {{"signal": "isValid(datum.value) ? scale('color', datum.value) : '#dddddd'"}},
                         "tooltip": {{"field": "tip"}}}}}}}}{labels}
  ]
}})",
                       fmt::arg("width", json_number(width)), fmt::arg("height", json_number(height)),
                       fmt::arg("look", look), fmt::arg("title", json_string(m.title)), fmt::arg("cells", cells),
                       fmt::arg("wrapped", wrapped), fmt::arg("x0", json_number(min_x - 0.6)),
                       fmt::arg("x1", json_number(max_x + 0.6)), fmt::arg("y0", json_number(min_y - 0.65)),
                       fmt::arg("y1", json_number(max_y + 0.65)), fmt::arg("scheme", json_string(m.scheme)),
                       fmt::arg("value_title", json_string(m.value_title)),
                       fmt::arg("legend_length", json_number(std::fmin(height, 260.0))),
                       fmt::arg("hexagon", "M0,-1L0.866,-0.5L0.866,0.5L0,1L-0.866,0.5L-0.866,-0.5Z"),
                       fmt::arg("size", json_number(size)), fmt::arg("labels", labels));
}

// Draws one of two charts from the same rows: `power` picks the field, the axis title, the mark's
// name and the way the line is joined, while each row carries both fields. The vectors of a series
// are parallel and the loop follows `other`, so class0 and pmax must be at least as long.
std::string region_chart_spec(const std::string& title, const std::vector<RegionSeries>& series, bool power) {
    std::string rows;
    for (const RegionSeries& s : series)
        for (size_t i = 0; i < s.other.size(); ++i)
            rows += fmt::format(R"({}{{"series": {}, "other": {}, "class0": {}, "pmax": {}}})",
                                rows.empty() ? "" : ", ", json_string(s.name), s.other[i], s.class0[i],
                                json_number(s.pmax[i]));
    // These three are put between quotes that the template already has, so they must be text that
    // needs no escaping, unlike the chart's title.
    const char* y_field = power ? "pmax" : "class0";
    const char* y_title = power ? "largest transmit power at the region's edge" : "class-0 calls (largest admitted)";
    const char* name = power ? "power" : "boundary";
    std::string legends;
    if (series.size() > 1)
        legends =
            R"(, "legends": [{"stroke": "color", "title": "setting", "orient": "right", "symbolType": "stroke"}])";
    // The boundary is a count for each number of other-class calls, so "step-after" holds a value
    // until the next row: with 10 at 3 calls and 8 at 4, the line stays at 10 up to 4 and then
    // drops. The power is joined by straight lines instead. The facet keeps the settings apart, as
    // one line over all rows would run from the end of one region back to the start of the next.
    return fmt::format(R"({{
  "$schema": "https://vega.github.io/schema/vega/v5.json",
  "width": 500, "height": 300, {look},
  "title": {{"text": {title}}},
  "data": [{{"name": "region", "values": [{rows}]}}],
  "scales": [
    {{"name": "x", "type": "linear", "zero": true, "nice": true, "range": "width", "domain": {{"data": "region", "field": "other"}}}},
    {{"name": "y", "type": "linear", "zero": true, "nice": true, "range": "height", "domain": {{"data": "region", "field": "{y}"}}}},
    {{"name": "color", "type": "ordinal", "range": "category", "domain": {{"data": "region", "field": "series"}}}}
  ],
  "axes": [
    {{"orient": "bottom", "scale": "x", "title": "other-class calls"}},
    {{"orient": "left", "scale": "y", "title": "{y_title}", "grid": true}}
  ]{legends},
  "marks": [
    {{"type": "group", "from": {{"facet": {{"name": "one", "data": "region", "groupby": "series"}}}},
     "marks": [{{"type": "line", "name": "{name}", "from": {{"data": "one"}},
                 "encode": {{"enter": {{"x": {{"scale": "x", "field": "other"}}, "y": {{"scale": "y", "field": "{y}"}},
                                     "interpolate": {{"value": "{interpolate}"}}, "strokeWidth": {{"value": 2}},
                                     "stroke": {{"scale": "color", "field": "series"}}}}}}}}]}}
  ]
}})",
                       fmt::arg("look", look), fmt::arg("title", json_string(title)), fmt::arg("rows", rows),
                       fmt::arg("y", y_field), fmt::arg("y_title", y_title), fmt::arg("legends", legends),
                       fmt::arg("name", name), fmt::arg("interpolate", power ? "linear" : "step-after"));
}

// Labels start 10 px from the top and step down by 12, so the sixteenth stands at 10 + 12 * 15 =
// 190 px, still within the plot's 260.
constexpr size_t max_transient_labels = 16;

// Besides its samples, each line may bring two times that are drawn as upright rules: the end of
// its transient, in the series' colour, and its warm-up, in grey. A time that is not finite stands
// for none and draws nothing.
std::string series_chart_spec(const std::string& title, const std::string& y_title, const std::string& series_title,
                              const std::vector<SeriesLine>& lines) {
    std::string rows, transients, warmups;
    std::vector<double> warmup_times;
    size_t labelled = 0;
    for (const SeriesLine& l : lines) {
        // The shorter of the two vectors sets the number of samples. A value that is not finite is
        // dropped, so the line runs straight from the sample before it to the one after.
        for (size_t i = 0; i < l.t.size() && i < l.v.size(); ++i)
            if (std::isfinite(l.v[i]))
                rows += fmt::format(R"({}{{"series": {}, "t": {}, "v": {}}})", rows.empty() ? "" : ", ",
                                    json_string(l.series), json_number(l.t[i]), json_number(l.v[i]));
        // Each label a line below the one before, so that none prints over another;
        // past the first 16 the rules stand unlabelled (their tooltips name them).
        if (std::isfinite(l.transient)) {
            const bool label = labelled < max_transient_labels;
            // From the seventeenth transient on, `labelled` stays at 16 and the rows share y =
            // 202. That height is not used, because the label marks read transient_labels, which
            // keeps only the rows with a true "label".
            transients += fmt::format(R"({}{{"series": {}, "t": {}, "label": {}, "y": {}}})",
                                      transients.empty() ? "" : ", ", json_string(l.series), json_number(l.transient),
                                      label ? "true" : "false", 10 + 12 * labelled);
            // Raised only after the row is written, so the first label gets y = 10 and the second
            // 22.
            labelled += label;
        }
        // One rule per warm-up time: the points of a campaign mostly share theirs.
        if (std::isfinite(l.warmup) && l.warmup > 0 &&
            std::find(warmup_times.begin(), warmup_times.end(), l.warmup) == warmup_times.end()) {
            // Remembered so that later lines with the same time add no second rule. The comparison
            // is exact: 100 and 100.5 give two rules. A warm-up of 0 does not get here, as its
            // rule would only mark the start of the axis.
            warmup_times.push_back(l.warmup);
            warmups += fmt::format(R"({}{{"series": {}, "t": {}}})", warmups.empty() ? "" : ", ", json_string(l.series),
                                   json_number(l.warmup));
        }
    }
    std::string legends;
    // With a single line the colour tells nothing apart, so the legend is left out and the plot is
    // made 500 px wide instead of 420.
    if (lines.size() > 1)
        legends = fmt::format(
            R"(, "legends": [{{"stroke": "color", "title": {}, "orient": "right", "symbolType": "stroke"}}])",
            json_string(series_title));
    // The raw string needs the delimiter J because the axis title ends in `(s)` followed by a
    // quote, which would close a plain raw string there. Warm-up rules come first among the marks
    // and lie beneath the lines, and the transients' rules come after and lie over them.
    return fmt::format(R"J({{
  "$schema": "https://vega.github.io/schema/vega/v5.json",
  "width": {width}, "height": 260, {look},
  "title": {{"text": {title}}},
  "data": [{{"name": "series_data", "values": [{rows}]}}, {{"name": "transient_data", "values": [{transients}]}},
           {{"name": "transient_labels", "source": "transient_data", "transform": [{{"type": "filter", "expr": "datum.label"}}]}},
           {{"name": "warmup_data", "values": [{warmups}]}}],
  "scales": [
    {{"name": "x", "type": "linear", "zero": true, "nice": false, "range": "width", "domain": {{"data": "series_data", "field": "t"}}}},
    {{"name": "y", "type": "linear", "zero": true, "nice": true, "range": "height", "domain": {{"data": "series_data", "field": "v"}}}},
    {{"name": "color", "type": "ordinal", "range": "category", "domain": {{"data": "series_data", "field": "series"}}}}
  ],
  "axes": [
    {{"orient": "bottom", "scale": "x", "title": "simulated time (s)"}},
    {{"orient": "left", "scale": "y", "title": {y_title}, "grid": true}}
  ]{legends},
  "marks": [
    {{"type": "rule", "name": "warmup", "from": {{"data": "warmup_data"}},
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "t"}}, "y": {{"value": 0}}, "y2": {{"signal": "height"}},
                         "stroke": {{"value": "#999"}}, "strokeDash": {{"value": [2, 3]}}}}}}}},
    {{"type": "text", "name": "warmup_label", "from": {{"data": "warmup_data"}},
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "t"}}, "dx": {{"value": 4}}, "y": {{"signal": "height"}}, "dy": {{"value": -6}},
                         "text": {{"signal": "'warm-up ' + datum.t + ' s'"}}, "fill": {{"value": "#666"}}, "fontSize": {{"value": 10}},
                         "font": {{"value": "sans-serif"}}}}}}}},
    {{"type": "group", "from": {{"facet": {{"name": "one", "data": "series_data", "groupby": "series"}}}},
     "marks": [{{"type": "line", "name": "lines", "from": {{"data": "one"}},
                 "encode": {{"enter": {{"x": {{"scale": "x", "field": "t"}}, "y": {{"scale": "y", "field": "v"}},
                                     "stroke": {{"scale": "color", "field": "series"}}, "strokeWidth": {{"value": 1.5}}}}}}}}]}},
    {{"type": "rule", "name": "transient", "from": {{"data": "transient_data"}},
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "t"}}, "y": {{"value": 0}}, "y2": {{"signal": "height"}},
                         "stroke": {{"scale": "color", "field": "series"}}, "strokeWidth": {{"value": 1.5}},
                         "strokeDash": {{"value": [6, 3]}}, "tooltip": {{"signal": "'end of the transient: ' + datum.t + ' s'"}}}}}}}},
    {{"type": "text", "name": "transient_label", "from": {{"data": "transient_labels"}},
     "encode": {{"enter": {{"x": {{"scale": "x", "field": "t"}}, "dx": {{"value": 4}}, "y": {{"field": "y"}},
                         "text": {{"value": "end of transient"}}, "fill": {{"scale": "color", "field": "series"}}, "fontSize": {{"value": 10}},
                         "font": {{"value": "sans-serif"}}}}}}}}
  ]
}})J",
                       fmt::arg("look", look), fmt::arg("title", json_string(title)), fmt::arg("rows", rows),
                       fmt::arg("transients", transients), fmt::arg("warmups", warmups),
                       fmt::arg("y_title", json_string(y_title)), fmt::arg("legends", legends),
                       fmt::arg("width", lines.size() > 1 ? 420 : 500));
}

}  // namespace cellsim::report

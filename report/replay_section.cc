/*
 * Turns the per-cell series of a run into a self-contained animated map on the run page. Series
 * names are parsed and grouped by module, and the module with the longest unbroken run of complete
 * cells is chosen. Its samples are thinned to a list of row numbers, and that one list picks both
 * the times and the counts, so frame i means the same instant throughout. The counts go into the
 * page as JSON, while the hexagons and the time line are drawn here without colours or position;
 * the script fills those in. The chosen series are pointers into the caller's vectors, which must
 * stay unchanged meanwhile.
 */
#include "report/replay_section.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <fmt/core.h>

#include "cellsim/sampled_series.h"
#include "report/chart_specs.h"
#include "report/grid_section.h"
#include "report/hex_layout.h"
#include "report/replay_script.h"
#include "report/report_inputs.h"

namespace cellsim::report {

namespace {

// The order of cell_series_names matters as well as its length: replay_section writes kinds 0 to 3
// as class0, other, newcall and handover.
constexpr size_t kinds = sizeof cell_series_names / sizeof cell_series_names[0];

// "Cell <index>.<name>": the index and which of the names, or false.
bool parse_cell_name(const std::string& name, int& cell, size_t& kind) {
    if (!name.starts_with("Cell ")) return false;
    size_t at = 5, digits = 0;
    cell = 0;
    // Four digits at most keep the index at 9999 or below, so it cannot overflow. A fifth digit
    // then stands where the dot must be, and the name is refused.
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 4) {
        cell = cell * 10 + (name[at++] - '0');
        ++digits;
    }
    // "Cell 12.x" arrives here with cell 12 and at on the dot; "Cell .x" has no digits and "Cell
    // 12" ends too early.
    if (digits == 0 || at >= name.size() || name[at] != '.') return false;
    const std::string rest = name.substr(at + 1);
    for (kind = 0; kind < kinds; ++kind)
        if (rest == cell_series_names[kind]) return true;
    // cell and kind have been overwritten by now, so callers may use them only after true.
    return false;
}

// The cells' series of one module: [cell][kind], every cell with all four.
struct CellSeries {
    std::string module;
    // Indexed by cell number without gaps. The records belong to the vectors given to
    // cell_series_of.
    std::vector<std::array<const VectorRecord*, kinds>> cells;
};

CellSeries cell_series_of(const std::vector<VectorRecord>& vectors) {
    // Ordered maps matter here: cells come out in ascending number, which the gap test below
    // relies on, and modules in name order, which settles ties.
    std::map<std::string, std::map<int, std::array<const VectorRecord*, kinds>>> by_module;
    for (const VectorRecord& v : vectors) {
        int cell = 0;
        size_t kind = 0;
        // Other series are passed over, and so are cell numbers too large for a grid.
        if (!parse_cell_name(v.name, cell, kind) || cell >= max_grid_cells) continue;
        by_module[v.module][cell][kind] = &v;  // a new cell's four start null
    }
    CellSeries best;
    for (const auto& [module, cells] : by_module) {
        // Cells 0, 1, ... each with its four series of one length.
        std::vector<std::array<const VectorRecord*, kinds>> whole;
        // Stops at the first gap or incomplete cell instead of skipping it, because the position
        // in whole is the cell number. With cells 0, 1 and 3, cell 3 meets a size of 2 and the
        // result is cells 0 and 1.
        for (const auto& [cell, series] : cells) {
            bool ok = cell == static_cast<int>(whole.size());
            // series[0] is tested first, so if it is null ok turns false before its times are read
            // for the others.
            for (const VectorRecord* v : series)
                ok = ok && v != nullptr && v->times == series[0]->times && v->values.size() == v->times.size();
            // The cells must also share cell 0's sample times, since one row number later indexes
            // them all.
            if (!ok || (!whole.empty() && series[0]->times != whole[0][0]->times)) break;
            whole.push_back(series);
        }
        // A strict comparison keeps the first module in name order on a tie, and also ensures that
        // whole[0] exists. Series without samples are refused, so replay_section can take
        // times.back().
        if (whole.size() > best.cells.size() && !whole[0][0]->times.empty()) best = {module, whole};
    }
    return best;
}

// Builds a JSON array per cell with one number per chosen row. Values 3, 4, 5 and 0, 0, 1 with
// rows 0 and 2 give [[3,5],[0,1]].
std::string count_list(const std::vector<std::array<const VectorRecord*, kinds>>& cells, size_t kind,
                       const std::vector<size_t>& rows) {
    std::string out = "[";
    for (size_t c = 0; c < cells.size(); ++c) {
        out += c ? ",[" : "[";
        const std::vector<double>& v = cells[c][kind]->values;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The bound on x keeps the cast to long long in range; NaN and infinities fail the
            // test and go to json_number.
            const double x = v[rows[i]];
            // Counts, written whole; anything else (a file of another
            // program) as the number it is.
            const bool whole = std::fabs(x) < 1e15 && x == std::floor(x);
            out += (i ? "," : "") + (whole ? fmt::format("{}", static_cast<long long>(x)) : json_number(x));
        }
        out += "]";
    }
    return out + "]";
}

// The hexagon around centre (x, y), pointy top, in pixels.
std::string hexagon_points(double x, double y, double radius) {
    std::string out;
    for (int k = 0; k < 6; ++k) {
        // SVG's y grows downwards, so -90 degrees is the top corner. Centre (100, 100) with radius
        // 20 starts "100.0,80.0 117.3,90.0".
        const double a = (60.0 * k - 90.0) * M_PI / 180.0;
        out += fmt::format("{}{:.1f},{:.1f}", k ? " " : "", x + radius * std::cos(a), y + radius * std::sin(a));
    }
    return out;
}

}  // namespace

// Tests the name alone: a cell number beyond the grid limit still counts as a cell series here,
// though cell_series_of leaves it out.
bool is_cell_series(const VectorRecord& v) {
    int cell = 0;
    size_t kind = 0;
    return parse_cell_name(v.name, cell, kind);
}

void replay_section(HtmlPage& page, const std::vector<VectorRecord>& vectors,
                    const std::optional<ScenarioTheory>& theory, const Window& w) {
    const CellSeries s = cell_series_of(vectors);
    if (s.cells.empty()) {
        bool series = false;
        // A run whose only series belong to the module "metrics" gets no hint, and so no Replay
        // heading either.
        for (const VectorRecord& v : vectors) series = series || (!v.times.empty() && v.module != "metrics");
        if (series) {
            page.heading("Replay");
            page.paragraph(
                "No per-cell series in this run: `cellsim run --cell-series` samples each cell's calls and drops "
                "with the series, and this page then replays the grid over time.");
        }
        return;
    }
    // The highest cell number is passed, not the count, hence the minus one.
    const int side = grid_side(s.module, static_cast<int>(s.cells.size()) - 1, theory);
    const std::vector<double>& times = s.cells[0][0]->times;
    // Every sample, or every k-th (and the last) of a long series.
    const size_t stride = (times.size() + max_replay_frames - 1) / max_replay_frames;
    // The stride is rounded up: 5000 samples give (5000 + 1999) / 2000 = 3, so rows 0, 3, ...
    // 4998.
    std::vector<size_t> rows;
    for (size_t r = 0; r < times.size(); r += stride) rows.push_back(r);
    // The stride may step past the last sample, which is added so that the replay reaches the end
    // of the series. In the example above 4999 is appended, making 1668 frames. Drop counts are
    // cumulative, so the shorter last interval still comes out right.
    if (rows.back() != times.size() - 1) rows.push_back(times.size() - 1);

    std::string t = "[";
    for (size_t i = 0; i < rows.size(); ++i) t += (i ? "," : "") + json_number(times[rows[i]]);
    t += "]";
    // Folds "not known" and "none" into NaN, so the later uses need one test. The script in turn
    // tests the warm-up for null.
    const double warmup = std::isnan(w.warmup) || w.warmup <= 0 ? NAN : w.warmup;
    // A whole play takes about 10 s.
    const int step_ms = static_cast<int>(std::clamp(10000.0 / static_cast<double>(rows.size()), 20.0, 400.0));
    // The time line spans the slider's thumb travel (its width less a thumb).
    constexpr double line_from = 8, line_span = 504;
    // The keys are the ones the script reads, and doubled braces stand for single ones in the
    // format. Drops are sent as running totals; the script takes the differences, so blocked calls
    // in skipped samples are still counted.
    const std::string data = fmt::format(
        R"({{"side": {}, "warmup": {}, "step_ms": {}, "line_from": {}, "line_span": {}, "times": {}, "class0": {}, "other": {}, "newcall": {}, "handover": {}}})",
        side, json_number(warmup), step_ms, line_from, line_span, t, count_list(s.cells, 0, rows),
        count_list(s.cells, 1, rows), count_list(s.cells, 2, rows), count_list(s.cells, 3, rows));

    // The map: the cells that have series, and the wrapped positions.
    std::vector<GridPosition> at;
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool first = true;
    for (const GridPosition& p : hex_layout(side)) {
        // The script looks up counts by each polygon's data-cell, so a position whose cell has no
        // series must not be drawn.
        if (p.cell >= static_cast<int>(s.cells.size())) continue;
        at.push_back(p);
        min_x = first ? p.x : std::min(min_x, p.x), max_x = first ? p.x : std::max(max_x, p.x);
        min_y = first ? p.y : std::min(min_y, p.y), max_y = first ? p.y : std::max(max_y, p.y);
        first = false;
    }
    // Pixels per layout unit, the tighter of the two fits. Spans of 8.8 by 6.7 give 500 / 10 = 50
    // and 460 / 8 = 57.5, so the unit is 50 and the map 500 by 400.
    const double unit = std::min(500.0 / (max_x - min_x + 1.2), 460.0 / (max_y - min_y + 1.3));
    const double width = (max_x - min_x + 1.2) * unit, height = (max_y - min_y + 1.3) * unit;
    // A hexagon with this radius less the 0.98 is exactly one unit wide; the factor leaves a thin
    // gap between neighbours.
    const double radius = unit / std::sqrt(3.0) * 0.98;
    std::string svg = fmt::format(
        R"(<svg id="replay-map" width="{:.0f}" height="{:.0f}" viewBox="0 0 {:.0f} {:.0f}" role="img" aria-label="the cells over time">)",
        width, height, width, height);
    // Kept apart and appended after the polygons, because SVG paints in document order and a later
    // hexagon could cover a number.
    std::string labels;
    for (const GridPosition& p : at) {
        // The offsets are half the 1.2 and 1.3 margins, which centres the map and leaves room for
        // the outer half hexagons.
        const double x = (p.x - min_x + 0.6) * unit, y = (p.y - min_y + 0.65) * unit;
        svg += fmt::format(R"(<polygon class="{}" data-cell="{}" points="{}"><title>{}</title></polygon>)",
                           p.wrapped ? "replay-wrapped" : "replay-cell", p.cell, hexagon_points(x, y, radius),
                           p.wrapped ? fmt::format("wraps around to cell {}", p.cell) : fmt::format("cell {}", p.cell));
        if (side <= 8)
            labels += fmt::format(
                R"(<text x="{:.1f}" y="{:.1f}" text-anchor="middle" dominant-baseline="middle">{}</text>)", x, y,
                p.cell);
    }
    svg += labels + "</svg>";

    // The time line under the slider: the warm-up shaded, the transient's end ruled.
    const double end = times.back() > 0 ? times.back() : 1;
    std::string line = R"(<svg width="520" height="14">)";
    // The width is capped at the line's end for a warm-up longer than the series. A warm-up of 100
    // s in 1000 s is 50.4 pixels wide.
    if (!std::isnan(warmup))
        line += fmt::format(
            R"(<rect id="replay-warmup" x="{:.1f}" y="0" width="{:.1f}" height="14" fill="#f3d9a4"><title>warm-up, 0 to {} s</title></rect>)",
            line_from, line_span * std::min(1.0, warmup / end), number_text(warmup));
    // The transient can be NaN or infinite, and neither has a place on the line. At 250 s of 1000
    // s the rule stands at 8 + 126 = 134.
    if (std::isfinite(w.transient))
        line += fmt::format(
            R"(<line x1="{0:.1f}" x2="{0:.1f}" y1="0" y2="14" stroke="#5b6670" stroke-dasharray="2,2"><title>end of the start-up transient (MSER-5), {1} s</title></line>)",
            line_from + line_span * std::min(1.0, w.transient / end), number_text(w.transient));
    line += R"(<rect id="replay-marker" x="0" y="0" width="2" height="14" fill="#1d2329"></rect></svg>)";

    // Plain text only: the caption is escaped as a whole when it is added to the page.
    std::string caption = fmt::format(
        "The {} x {} cells of {} at each sample of the series ({} frames{}): coloured by the calls in the cell, or "
        "by the calls it blocked (new calls and handovers into it) since the frame before. Faded: the wrapped "
        "neighbours around the edge. ",
        side, side, s.module, rows.size(), stride > 1 ? fmt::format(", every {} samples", stride) : std::string());
    if (!std::isnan(warmup))
        caption += fmt::format("Shaded on the time line: the warm-up, to {} s. ", number_text(warmup));
    if (std::isfinite(w.transient)) caption += "Dashed: the end of the start-up transient (MSER-5). ";
    caption += "Click a cell for its counts.";
    // The slider's range is the frame numbers, 0 to one less than the frames, so the script passes
    // its value straight to draw. The JSON holds numbers and fixed keys, so it goes in unescaped.
    page.add_html(std::string(replay_style) + "<section id=\"replay-section\"><h2>Replay</h2><p>" +
                  html_escape(caption) + "</p><div id=\"replay\" data-state=\"paused\">" +
                  "<div class=\"controls\"><button id=\"replay-play\" type=\"button\">Play</button>"
                  "<span id=\"replay-time\"></span></div>"
                  "<div class=\"timeline\">" +
                  line + "<input id=\"replay-slider\" type=\"range\" min=\"0\" max=\"" +
                  std::to_string(rows.size() - 1) +
                  "\" step=\"1\" value=\"0\" aria-label=\"simulated time\"></div>"
                  "<div class=\"controls\">colour: <label><input type=\"radio\" name=\"replay-by\" "
                  "value=\"occupancy\" checked> calls in the cell</label><label><input type=\"radio\" "
                  "name=\"replay-by\" value=\"blocking\"> blocked in the last interval</label>"
                  "<span id=\"replay-legend-lo\"></span><span id=\"replay-legend-bar\"></span>"
                  "<span id=\"replay-legend-hi\"></span> <span id=\"replay-legend-title\" class=\"note\"></span></div>"
                  "<div class=\"pair\">" +
                  svg + "<div id=\"replay-cell\"></div></div>" +
                  "<script type=\"application/json\" id=\"replay-data\">" + data + "</script></div></section>");
    page.add_script(replay_script);
}

}  // namespace cellsim::report

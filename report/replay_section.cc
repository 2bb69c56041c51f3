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
#include "report/report_inputs.h"

namespace cellsim::report {

namespace {

constexpr size_t kinds = sizeof cell_series_names / sizeof cell_series_names[0];

// "Cell <index>.<name>": the index and which of the names, or false.
bool parse_cell_name(const std::string& name, int& cell, size_t& kind) {
    if (!name.starts_with("Cell ")) return false;
    size_t at = 5, digits = 0;
    cell = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && digits < 4) {
        cell = cell * 10 + (name[at++] - '0');
        ++digits;
    }
    if (digits == 0 || at >= name.size() || name[at] != '.') return false;
    const std::string rest = name.substr(at + 1);
    for (kind = 0; kind < kinds; ++kind)
        if (rest == cell_series_names[kind]) return true;
    return false;
}

// The cells' series of one module: [cell][kind], every cell with all four.
struct CellSeries {
    std::string module;
    std::vector<std::array<const VectorRecord*, kinds>> cells;
};

CellSeries cell_series_of(const std::vector<VectorRecord>& vectors) {
    std::map<std::string, std::map<int, std::array<const VectorRecord*, kinds>>> by_module;
    for (const VectorRecord& v : vectors) {
        int cell = 0;
        size_t kind = 0;
        if (!parse_cell_name(v.name, cell, kind) || cell >= max_grid_cells) continue;
        by_module[v.module][cell][kind] = &v;  // a new cell's four start null
    }
    CellSeries best;
    for (const auto& [module, cells] : by_module) {
        // Cells 0, 1, ... each with its four series of one length.
        std::vector<std::array<const VectorRecord*, kinds>> whole;
        for (const auto& [cell, series] : cells) {
            bool ok = cell == static_cast<int>(whole.size());
            for (const VectorRecord* v : series)
                ok = ok && v != nullptr && v->times == series[0]->times && v->values.size() == v->times.size();
            if (!ok || (!whole.empty() && series[0]->times != whole[0][0]->times)) break;
            whole.push_back(series);
        }
        if (whole.size() > best.cells.size() && !whole[0][0]->times.empty()) best = {module, whole};
    }
    return best;
}

std::string count_list(const std::vector<std::array<const VectorRecord*, kinds>>& cells, size_t kind,
                       const std::vector<size_t>& rows) {
    std::string out = "[";
    for (size_t c = 0; c < cells.size(); ++c) {
        out += c ? ",[" : "[";
        const std::vector<double>& v = cells[c][kind]->values;
        for (size_t i = 0; i < rows.size(); ++i) {
            const double x = v[rows[i]];
            out += (i ? "," : "") + (std::isfinite(x) ? fmt::format("{}", static_cast<long long>(x)) : "0");
        }
        out += "]";
    }
    return out + "]";
}

// The hexagon around centre (x, y), pointy top, in pixels.
std::string hexagon_points(double x, double y, double radius) {
    std::string out;
    for (int k = 0; k < 6; ++k) {
        const double a = (60.0 * k - 90.0) * M_PI / 180.0;
        out += fmt::format("{}{:.1f},{:.1f}", k ? " " : "", x + radius * std::cos(a), y + radius * std::sin(a));
    }
    return out;
}

const char* const replay_script = R"JS(
(function () {
  var root = document.getElementById("replay");
  if (!root) return;
  var d = JSON.parse(document.getElementById("replay-data").textContent);
  var slider = document.getElementById("replay-slider"), play = document.getElementById("replay-play");
  var timeText = document.getElementById("replay-time"), panel = document.getElementById("replay-cell");
  var legendLo = document.getElementById("replay-legend-lo"), legendHi = document.getElementById("replay-legend-hi");
  var legendBar = document.getElementById("replay-legend-bar"), legendTitle = document.getElementById("replay-legend-title");
  var marker = document.getElementById("replay-marker");
  var shapes = Array.prototype.slice.call(root.querySelectorAll("polygon[data-cell]"));
  var n = d.times.length, cells = d.class0.length, by = "occupancy", frame = 0, selected = -1, timer = null;
  var palettes = { occupancy: [[247, 251, 255], [8, 48, 107]], blocking: [[255, 245, 240], [103, 0, 13]] };
  var titles = { occupancy: "calls in the cell", blocking: "calls blocked in the last interval" };
  function calls(c, k) { return d.class0[c][k] + d.other[c][k]; }
  function drops(c, k) { return d.newcall[c][k] + d.handover[c][k]; }
  function blocked(c, k) { return k > 0 ? drops(c, k) - drops(c, k - 1) : drops(c, 0); }
  var top = { occupancy: 1, blocking: 1 };
  for (var c = 0; c < cells; c++)
    for (var k = 0; k < n; k++) {
      top.occupancy = Math.max(top.occupancy, calls(c, k));
      top.blocking = Math.max(top.blocking, blocked(c, k));
    }
  function value(c, k) { return by === "occupancy" ? calls(c, k) : blocked(c, k); }
  function colour(v) {
    var p = palettes[by], f = Math.min(1, Math.max(0, v / top[by])), rgb = [];
    for (var i = 0; i < 3; i++) rgb.push(Math.round(p[0][i] + (p[1][i] - p[0][i]) * f));
    return "rgb(" + rgb.join(",") + ")";
  }
  function seconds(t) { return String(Math.round(t * 1000) / 1000); }
  function legend() {
    var p = palettes[by];
    legendBar.style.background = "linear-gradient(to right, rgb(" + p[0].join(",") + "), rgb(" + p[1].join(",") + "))";
    legendLo.textContent = "0";
    legendHi.textContent = String(top[by]);
    legendTitle.textContent = titles[by];
  }
  function row(what, label, total, last) {
    return "<tr><th>" + label + "</th><td class=\"num\" data-what=\"" + what + "\">" + total + "</td>" +
      (last === null ? "<td></td>" : "<td class=\"num\" data-what=\"" + what + "-last\">" + last + "</td>") + "</tr>";
  }
  function describe() {
    if (selected < 0) { panel.innerHTML = "<p class=\"note\">Click a cell for its counts.</p>"; return; }
    var c = selected, k = frame, before = function (a) { return k > 0 ? a[c][k - 1] : 0; };
    panel.setAttribute("data-cell", String(c));
    panel.innerHTML = "<h4>Cell " + c + " (row " + Math.floor(c / d.side) + ", column " + (c % d.side) + ")</h4>" +
      "<p class=\"note\">at " + seconds(d.times[k]) + " s</p>" +
      "<table><thead><tr><th></th><th class=\"num\">now / so far</th><th class=\"num\">last interval</th></tr></thead><tbody>" +
      row("class0", "class-0 calls", d.class0[c][k], null) +
      row("other", "other-class calls", d.other[c][k], null) +
      row("calls", "calls in all", calls(c, k), null) +
      row("newcall", "new calls blocked", d.newcall[c][k], d.newcall[c][k] - before(d.newcall)) +
      row("handover", "handovers dropped", d.handover[c][k], d.handover[c][k] - before(d.handover)) +
      "</tbody></table>";
  }
  function draw(k) {
    frame = k;
    slider.value = String(k);
    shapes.forEach(function (s) {
      var c = +s.getAttribute("data-cell"), v = value(c, k);
      s.setAttribute("fill", colour(v));
      s.setAttribute("data-value", String(v));
    });
    var t = d.times[k];
    timeText.textContent = "t = " + seconds(t) + " s of " + seconds(d.times[n - 1]) + " s" +
      (d.warmup !== null && t < d.warmup ? " (in the warm-up)" : "") + ", sample " + (k + 1) + " of " + n;
    marker.setAttribute("x", String(d.line_from + d.line_span * (d.times[n - 1] > 0 ? t / d.times[n - 1] : 0) - 1));
    root.setAttribute("data-frame", String(k));
    root.setAttribute("data-time", String(t));
    describe();
  }
  function select(c) {
    selected = c;
    shapes.forEach(function (s) { s.classList.toggle("selected", +s.getAttribute("data-cell") === c); });
    describe();
  }
  function stop() {
    if (timer !== null) clearInterval(timer);
    timer = null;
    play.textContent = "Play";
  }
  var played = 0;
  function start() {
    if (frame >= n - 1) draw(0);
    root.setAttribute("data-state", "playing");
    root.setAttribute("data-played-from", String(frame));
    played = 1;
    play.textContent = "Pause";
    timer = setInterval(function () {
      if (frame + 1 < n) {
        draw(frame + 1);
        root.setAttribute("data-played-frames", String(++played));
      } else {
        stop();
        root.setAttribute("data-state", "ended");
      }
    }, d.step_ms);
  }
  slider.addEventListener("input", function () { stop(); draw(+slider.value); });
  play.addEventListener("click", function () { if (timer !== null) stop(); else start(); });
  Array.prototype.forEach.call(document.querySelectorAll("input[name=replay-by]"), function (r) {
    r.addEventListener("change", function () { by = r.value; legend(); draw(frame); });
  });
  shapes.forEach(function (s) { s.addEventListener("click", function () { select(+s.getAttribute("data-cell")); }); });
  legend();
  draw(0);
  describe();
  // Test hooks: the address after '#'.
  var asked = {};
  location.hash.replace(/^#/, "").split("&").forEach(function (p) {
    var eq = p.indexOf("=");
    if (p) asked[eq < 0 ? p : p.slice(0, eq)] = eq < 0 ? "" : decodeURIComponent(p.slice(eq + 1));
  });
  if (asked.by === "blocking") document.querySelector("input[name=replay-by][value=blocking]").click();
  if (asked.t !== undefined) {
    var want = +asked.t, best = 0;
    for (var i = 0; i < n; i++) if (Math.abs(d.times[i] - want) < Math.abs(d.times[best] - want)) best = i;
    slider.value = String(best);
    slider.dispatchEvent(new Event("input"));
  }
  if (asked.cell !== undefined)
    shapes.forEach(function (s) {
      if (s.getAttribute("data-cell") === asked.cell && s.classList.contains("replay-cell"))
        s.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
  // The replay first on the page (a screenshot shows the page's top), once
// every chart has its size, so that nothing moves after.
  function shot() {
    var status = document.getElementById("render-status");
    if (status.getAttribute("data-rendered") !== status.getAttribute("data-charts")) { setTimeout(shot, 50); return; }
    var section = document.getElementById("replay-section");
    document.body.insertBefore(section, document.body.firstChild);
    shapes.forEach(function (s) {
      var b = s.getBoundingClientRect();
      s.setAttribute("data-screen-x", String(Math.round(b.left + b.width / 2)));
      s.setAttribute("data-screen-y", String(Math.round(b.top + b.height / 2)));
    });
    root.setAttribute("data-shot", "ready");
  }
  if (asked.shot !== undefined) shot();
  if (asked.play !== undefined) play.click();
})();
)JS";

const char* const replay_style = R"CSS(<style>
#replay .controls { display: flex; align-items: center; gap: 12px; margin: 6px 0; flex-wrap: wrap; }
#replay .controls button { font: 13px system-ui, sans-serif; padding: 2px 12px; min-width: 64px; }
#replay .timeline { position: relative; width: 520px; }
#replay .timeline svg { display: block; }
#replay-slider { width: 520px; margin: 0; }
#replay polygon { stroke: #ffffff; stroke-width: 1; cursor: pointer; }
#replay polygon.replay-wrapped { opacity: 0.35; }
#replay polygon.selected { stroke: #e69500; stroke-width: 3; }
#replay text { font: 10px sans-serif; fill: #1d2329; pointer-events: none; }
#replay-legend-bar { display: inline-block; width: 160px; height: 10px; border: 1px solid #c8ced3; vertical-align: middle; }
#replay-cell { min-width: 240px; }
#replay-cell h4 { margin: 4px 0; font-size: 14px; }
</style>)CSS";

}  // namespace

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
        for (const VectorRecord& v : vectors) series = series || (!v.times.empty() && v.module != "metrics");
        if (series) {
            page.heading("Replay");
            page.paragraph(
                "No per-cell series in this run: `cellsim run --cell-series` samples each cell's calls and drops "
                "with the series, and this page then replays the grid over time.");
        }
        return;
    }
    const int side = grid_side(s.module, static_cast<int>(s.cells.size()) - 1, theory);
    const std::vector<double>& times = s.cells[0][0]->times;
    // Every sample, or every k-th (and the last) of a long series.
    const size_t stride = (times.size() + max_replay_frames - 1) / max_replay_frames;
    std::vector<size_t> rows;
    for (size_t r = 0; r < times.size(); r += stride) rows.push_back(r);
    if (rows.back() != times.size() - 1) rows.push_back(times.size() - 1);

    std::string t = "[";
    for (size_t i = 0; i < rows.size(); ++i) t += (i ? "," : "") + json_number(times[rows[i]]);
    t += "]";
    const double warmup = std::isnan(w.warmup) || w.warmup <= 0 ? NAN : w.warmup;
    // A whole play takes about 10 s.
    const int step_ms = static_cast<int>(std::clamp(10000.0 / static_cast<double>(rows.size()), 20.0, 400.0));
    // The time line spans the slider's thumb travel (its width less a thumb).
    constexpr double line_from = 8, line_span = 504;
    const std::string data = fmt::format(
        R"({{"side": {}, "warmup": {}, "step_ms": {}, "line_from": {}, "line_span": {}, "times": {}, "class0": {}, "other": {}, "newcall": {}, "handover": {}}})",
        side, json_number(warmup), step_ms, line_from, line_span, t, count_list(s.cells, 0, rows),
        count_list(s.cells, 1, rows), count_list(s.cells, 2, rows), count_list(s.cells, 3, rows));

    // The map: the cells that have series, and the wrapped positions.
    std::vector<GridPosition> at;
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    bool first = true;
    for (const GridPosition& p : hex_layout(side)) {
        if (p.cell >= static_cast<int>(s.cells.size())) continue;
        at.push_back(p);
        min_x = first ? p.x : std::min(min_x, p.x), max_x = first ? p.x : std::max(max_x, p.x);
        min_y = first ? p.y : std::min(min_y, p.y), max_y = first ? p.y : std::max(max_y, p.y);
        first = false;
    }
    const double unit = std::min(500.0 / (max_x - min_x + 1.2), 460.0 / (max_y - min_y + 1.3));
    const double width = (max_x - min_x + 1.2) * unit, height = (max_y - min_y + 1.3) * unit;
    const double radius = unit / std::sqrt(3.0) * 0.98;
    std::string svg = fmt::format(
        R"(<svg id="replay-map" width="{:.0f}" height="{:.0f}" viewBox="0 0 {:.0f} {:.0f}" role="img" aria-label="the cells over time">)",
        width, height, width, height);
    std::string labels;
    for (const GridPosition& p : at) {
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
    if (!std::isnan(warmup))
        line += fmt::format(
            R"(<rect id="replay-warmup" x="{:.1f}" y="0" width="{:.1f}" height="14" fill="#f3d9a4"><title>warm-up, 0 to {} s</title></rect>)",
            line_from, line_span * std::min(1.0, warmup / end), number_text(warmup));
    if (std::isfinite(w.transient))
        line += fmt::format(
            R"(<line x1="{0:.1f}" x2="{0:.1f}" y1="0" y2="14" stroke="#5b6670" stroke-dasharray="2,2"><title>end of the start-up transient (MSER-5), {1} s</title></line>)",
            line_from + line_span * std::min(1.0, w.transient / end), number_text(w.transient));
    line += R"(<rect id="replay-marker" x="0" y="0" width="2" height="14" fill="#1d2329"></rect></svg>)";

    std::string caption = fmt::format(
        "The {} x {} cells of {} at each sample of the series ({} frames{}): coloured by the calls in the cell, or "
        "by the calls it blocked (new calls and handovers into it) since the frame before. Faded: the wrapped "
        "neighbours around the edge. ",
        side, side, s.module, rows.size(), stride > 1 ? fmt::format(", every {} samples", stride) : std::string());
    if (!std::isnan(warmup))
        caption += fmt::format("Shaded on the time line: the warm-up, to {} s. ", number_text(warmup));
    if (std::isfinite(w.transient)) caption += "Dashed: the end of the start-up transient (MSER-5). ";
    caption += "Click a cell for its counts.";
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

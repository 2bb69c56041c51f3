/*
 * Holds the browser half of the replay as two string constants, a script and a style element,
 * which replay_section puts into the run page. The script parses the JSON in #replay-data once and
 * then works from four pieces of shared state: the frame shown, the selected cell, the colour mode
 * and the play timer. The slider, the play timer and the colour toggle lead to draw, which
 * repaints the map, moves the marker and ends in describe, so the panel follows the frame. Element
 * ids, class names and JSON keys are a contract with the markup replay_section writes, so a rename
 * must touch both.
 */
#include "report/replay_script.h"

namespace cellsim::report {

// The JS delimiter is needed because the script itself contains a bracket followed by a quote,
// which would end a plain raw string. Drop counts are running totals, so blocked subtracts the
// frame before, and frame 0 shows its total. Colours scale by the largest value over the whole
// replay, at least 1, which keeps frames comparable and avoids dividing by zero: with a top of 10,
// occupancy 5 gives rgb(128,150,181). The address hooks run after the first draw and fire real
// events, so they take the same path as a user; play comes last, to start from the frame t chose.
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

// The rules are tied to ids, so they need the section's markup. The time line box, the slider and
// the SVG that replay_section writes are each 520 pixels wide, and the slider has no margin;
// change one width alone and the marker no longer lies under the thumb. Cell numbers are drawn
// over the hexagons, so pointer-events is none on text: otherwise a click on a number would miss
// the polygon that carries the handler. A wrapped copy shares its cell's data-cell, so select
// outlines both, and the selected rule outranks the plain stroke by its extra class.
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

}  // namespace cellsim::report

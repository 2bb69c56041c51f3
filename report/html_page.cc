/*
 * Builds one HTML page as text and leaves drawing the charts to scripts that run in the browser.
 * Calls on the page object append markup to a body string, while each chart's specification goes
 * to a separate list; what the body gets for a chart is an empty container with a matching id. The
 * final assembly writes that list out as a JSON block, which the runner script parses to fill the
 * containers. Text is escaped where it enters the markup, but ready-made HTML, specifications and
 * scripts are taken as they come.
 */
#include "report/html_page.h"

#include <fmt/core.h>

#include "common/json_text.h"

namespace cellsim::report {

namespace {

// Handed to fmt::format as an argument, not as part of the format string, so the braces of the CSS
// need no doubling. The same goes for the two scripts below.
const char* const style = R"CSS(
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color: #1d2329;
       margin: 0 auto; max-width: 1260px; padding: 24px 32px 48px; background: #fbfbfa; }
h1 { font-size: 24px; margin: 0 0 4px; font-weight: 600; }
h2 { font-size: 18px; margin: 32px 0 8px; padding-bottom: 4px; border-bottom: 1px solid #d8dcdf; font-weight: 600; }
h3 { font-size: 15px; margin: 20px 0 6px; font-weight: 600; }
p { margin: 6px 0; max-width: 900px; }
.sub { color: #5b6670; margin-bottom: 12px; }
.note { color: #5b6670; font-size: 13px; }
.warn { background: #fff4e0; border-left: 3px solid #e69500; padding: 6px 10px; margin: 6px 0; }
table { border-collapse: collapse; font-size: 13px; margin: 6px 0 12px; background: white; }
th, td { padding: 3px 10px; border-bottom: 1px solid #e4e7ea; text-align: left; vertical-align: top; }
th { background: #f0f2f4; font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
caption { caption-side: top; text-align: left; color: #5b6670; padding-bottom: 4px; }
.pair { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
.pair > .tablebox { max-height: 460px; overflow: auto; }
figure { max-width: 820px; margin: 8px 0 16px; background: white; border: 1px solid #e4e7ea; border-radius: 4px; padding: 8px 10px; }
figcaption { color: #5b6670; font-size: 13px; max-width: 640px; margin-top: 4px; }
.save { margin-top: 4px; }
.save button { font: 12px system-ui, sans-serif; margin-right: 6px; padding: 2px 8px; border: 1px solid #b8c0c8;
               background: #f6f7f8; border-radius: 3px; cursor: pointer; }
.save button:hover { background: #e8ecef; }
dl.summary { display: grid; grid-template-columns: max-content auto; gap: 2px 16px; margin: 8px 0; }
dl.summary dt { color: #5b6670; }
dl.summary dd { margin: 0; }
details { margin: 6px 0; }
details > summary { cursor: pointer; color: #3b4650; }
#render-errors { color: #b00020; white-space: pre-wrap; }
)CSS";

// Runs first: counts every script error, the library's included.
const char* const watcher = R"JS(
(function () {
  var failed = 0;
  window.__cellsimNote = function (text) {
    failed++;
    document.getElementById("render-status").setAttribute("data-errors", String(failed));
    document.getElementById("render-errors").textContent += text + "\n";
  };
  window.addEventListener("error", function (e) { window.__cellsimNote("script error: " + e.message); });
})();
)JS";

// Draws every chart of #cellsim-charts with Vega's SVG renderer, adds its
// download buttons, and keeps count in #render-status.
const char* const runner = R"JS(
(function () {
  var status = document.getElementById("render-status");
  var note = window.__cellsimNote, rendered = 0;
  var charts = JSON.parse(document.getElementById("cellsim-charts").textContent);
  status.setAttribute("data-charts", String(charts.length));
  function save(view, name, type) {
    view.toImageURL(type, type === "png" ? 2 : 1).then(function (url) {
      var a = document.createElement("a");
      a.href = url; a.download = name + "." + type;
      document.body.appendChild(a); a.click(); a.remove();
    }).catch(function (e) { note(name + ": " + e); });
  }
  charts.forEach(function (c) {
    var box = document.getElementById(c.id);
    try {
      var view = new vega.View(vega.parse(c.spec), { renderer: "svg", container: box.querySelector(".chart"), hover: true });
      view.runAsync().then(function () {
        rendered++;
        status.setAttribute("data-rendered", String(rendered));
        var bar = box.querySelector(".save");
        ["svg", "png"].forEach(function (type) {
          var b = document.createElement("button");
          b.textContent = "Save " + type.toUpperCase();
          b.title = "Download this chart as " + type.toUpperCase();
          b.onclick = function () { save(view, c.name, type); };
          bar.appendChild(b);
        });
      }).catch(function (e) { note(c.name + ": " + e); });
    } catch (e) { note(c.name + ": " + e); }
  });
})();
)JS";

// JSON inside a <script> element: no "<" may appear, so no "</script".
std::string script_json(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

}  // namespace

// Works in one pass over the input, so the "&" of an entity just written is not escaped again:
// a<b&c becomes a&lt;b&amp;c. Single quotes pass through, so an attribute holding the result must
// be in double quotes. Bytes of UTF-8 characters beyond ASCII match none of the cases and are
// copied.
std::string html_escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Column positions are compared with `numeric_from` for header and body alike: with 1, column 0 is
// left-aligned and the rest are right-aligned. Rows are written at their own length, neither
// padded nor cut to the header, so the caller keeps the two in step.
std::string html_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                       size_t numeric_from, const std::string& caption) {
    std::string h = "<table>";
    if (!caption.empty()) h += "<caption>" + html_escape(caption) + "</caption>";
    h += "<thead><tr>";
    for (size_t c = 0; c < header.size(); ++c)
        h += fmt::format("<th{}>{}</th>", c >= numeric_from ? " class=\"num\"" : "", html_escape(header[c]));
    h += "</tr></thead><tbody>";
    for (const auto& r : rows) {
        h += "<tr>";
        for (size_t c = 0; c < r.size(); ++c)
            h += fmt::format("<td{}>{}</td>", c >= numeric_from ? " class=\"num\"" : "", html_escape(r[c]));
        h += "</tr>";
    }
    return h + "</tbody></table>";
}

HtmlPage::HtmlPage(std::string title) : title_(std::move(title)) {}

// The level goes into the tag name unchecked, so it must be one HTML has (1 to 6).
void HtmlPage::heading(const std::string& text, int level) {
    body_ += fmt::format("<h{0}>{1}</h{0}>\n", level, html_escape(text));
}

void HtmlPage::paragraph(const std::string& text) { body_ += "<p>" + html_escape(text) + "</p>\n"; }

// Any plain text inside must already have gone through html_escape().
void HtmlPage::add_html(const std::string& html) { body_ += html + "\n"; }

// Registers the chart at once but only returns its container, so the caller must put the result on
// the page exactly once. If it is left out, the runner finds no element with that id and notes an
// error for the chart.
std::string HtmlPage::chart(const std::string& name, const std::string& vega_spec, const std::string& caption) {
    // Taken before the push, so ids count from chart-1 in the order of the calls.
    const std::string id = fmt::format("chart-{}", charts_.size() + 1);
    charts_.push_back({id, name, vega_spec});
    std::string h = fmt::format(
        "<figure id=\"{}\" data-name=\"{}\"><div class=\"chart\"></div><div class=\"save\"></div>", id,
        html_escape(name));
    if (!caption.empty()) h += "<figcaption>" + html_escape(caption) + "</figcaption>";
    return h + "</figure>";
}

// Kept apart from the body so that html() can place it after the runner. The text is not escaped
// and must not contain "</script". Charts finish in promises, so such a script cannot count on
// their being drawn when it starts.
void HtmlPage::add_script(const std::string& js) { scripts_ += "<script>" + js + "</script>\n"; }

// Both arguments are finished markup, as chart() and html_table() return it.
void HtmlPage::chart_with_table(const std::string& chart_html, const std::string& table_html) {
    body_ += "<div class=\"pair\">" + chart_html + "<div class=\"tablebox\">" + table_html + "</div></div>\n";
}

// Does not change the page, so it can be called again after more content is added.
std::string HtmlPage::html(const std::string& vega_js) const {
    // The specification goes in unquoted, as a JSON value. A malformed one makes JSON.parse fail
    // for the whole list, so no chart of the page is drawn. Without charts the list is "[]" and
    // the runner has nothing to do.
    std::string charts = "[";
    for (size_t i = 0; i < charts_.size(); ++i)
        charts += fmt::format("{}{{\"id\": \"{}\", \"name\": {}, \"spec\": {}}}", i ? ",\n" : "", charts_[i].id,
                              json_string(charts_[i].name), charts_[i].spec);
    charts += "]";
    // The order matters: the status elements precede the watcher that writes to them, the watcher
    // precedes the library so that it catches the library's errors, and the runner needs the
    // containers, the JSON block and the library before it.
    return fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>{}</title>\n<style>{}</style>\n</head>\n<body>\n{}"
        "<div id=\"render-status\" data-charts=\"0\" data-rendered=\"0\" data-errors=\"0\" hidden></div>\n"
        "<div id=\"render-errors\"></div>\n"
        "<script type=\"application/json\" id=\"cellsim-charts\">{}</script>\n"
        "<script>{}</script>\n<script>{}</script>\n<script>{}</script>\n{}</body>\n</html>\n",
        html_escape(title_), style, body_, script_json(charts), watcher, vega_js, runner, scripts_);
}

}  // namespace cellsim::report

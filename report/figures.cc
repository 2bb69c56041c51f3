/*
 * Turns chart specs into SVG text and SVG text into PDF or PNG bytes by running two outside
 * programs. find_figure_tools comes first, since its paths are what render_svgs and convert_svg
 * execute. One Node.js process draws the whole list of charts, while rsvg-convert is started once
 * per document and format. Documents travel through standard input and output in memory, and a
 * failed program becomes an exception carrying its error text. figure_stems is independent of the
 * drawing and returns its names in the order of the charts, as render_svgs does with its
 * documents.
 */
#include "report/figures.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <set>

#include <fmt/core.h>

#include "campaign/process_pool.h"

namespace cellsim::report {

namespace {

// Node.js reads its input on standard input: the byte length of the Vega
// bundle, a newline, the bundle, then the charts' specs as one JSON array.
// It runs the bundle in a context of its own, as the page does, without
// Node's module system (the bundle's modules would take that path
// otherwise), then writes each chart's SVG as its byte length, a newline
// and the SVG, in order. Renderer "none": nothing is drawn on a canvas,
// the SVG comes from the scene graph.
const char* const driver = R"JS(
"use strict";
const fs = require("fs"), vm = require("vm");
const input = fs.readFileSync(0);
const cut = input.indexOf(10);
const length = Number(input.subarray(0, cut).toString());
const bundle = input.subarray(cut + 1, cut + 1 + length).toString("utf8");
const specs = JSON.parse(input.subarray(cut + 1 + length).toString("utf8"));
// Text is laid out with the widths of the font the PDF and PNG draw it in:
// rsvg-convert takes sans-serif from fontconfig, DejaVu Sans on Debian.
// Its advance widths (Book and Bold), in thousandths of an em, for ASCII
// from the space on; other characters get the font's mean width. Without
// a measure Vega would guess 0.8 em a character and leave wide margins.
const book = [318,401,460,838,636,950,780,275,390,390,500,838,318,361,318,337,636,636,636,636,636,636,636,636,636,636,337,337,838,838,838,531,1000,684,686,698,770,632,575,775,752,295,295,656,557,863,748,787,603,787,695,635,611,732,684,989,685,611,685,390,337,390,838,500,500,613,635,550,635,615,352,635,634,278,278,579,278,974,634,612,635,635,411,521,392,634,592,818,592,592,525,636,337,636,838];
const heavy = [348,456,521,838,696,1002,872,306,457,457,523,838,380,415,380,365,696,696,696,696,696,696,696,696,696,696,400,400,838,838,838,580,1000,774,762,734,830,683,683,821,837,372,372,775,637,995,837,850,733,850,770,720,682,812,774,1103,771,724,725,457,365,457,838,500,500,675,716,593,716,678,435,716,712,343,343,665,343,1042,712,687,716,716,493,595,478,712,652,924,645,652,582,712,365,712,838];
function measure(font, text) {
  const size = Number((/([0-9.]+)px/.exec(font) || [0, "11"])[1]);
  const bold = /\bbold\b|\b[6-9]00\b/.test(font);
  let width = 0;
  for (const ch of String(text)) {
    const c = ch.codePointAt(0);
    width += c >= 32 && c < 127 ? (bold ? heavy : book)[c - 32] : bold ? 676 : 617;
  }
  return { width: width * size / 1000 };
}
const canvas2d = { font: "11px sans-serif", measureText: function (t) { return measure(this.font, t); } };
const context = { console: console, setTimeout: setTimeout, clearTimeout: clearTimeout };
context.window = context.self = context;
context.document = { createElement: function (tag) { return tag === "canvas" ? { getContext: function () { return canvas2d; } } : {}; } };
vm.createContext(context);
vm.runInContext(bundle, context, { filename: "vega" });
const vega = context.vega;
(async function () {
  const out = [];
  for (let i = 0; i < specs.length; i++) {
    let svg;
    try {
      const view = new vega.View(vega.parse(specs[i]), { renderer: "none", logLevel: vega.Error });
      svg = await view.toSVG();
      view.finalize();
    } catch (e) {
      throw new Error("chart " + (i + 1) + ": " + (e && e.message ? e.message : String(e)));
    }
    out.push(Buffer.byteLength(svg) + "\n" + svg);
  }
  process.stdout.write(out.join(""));
})().catch(function (e) { process.stderr.write(String(e && e.message ? e.message : e) + "\n"); process.exitCode = 1; });
)JS";

// The first executable `name` on PATH; "" when there is none.
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to the usual system directories. A PATH that is set but empty is
    // kept and gives one empty entry.
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    for (;;) {
        // Takes one entry per turn: for "/usr/bin:/bin" the colon is at 8, so the first entry is
        // the 8 characters before it and the next search starts at 9. The last entry has no colon,
        // and failing there ends the search.
        const size_t colon = dirs.find(':', from);
        std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // By Unix convention an empty PATH entry, as after the colon in "/bin:", means the current
        // directory.
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) return "";
        from = colon + 1;
    }
}

// What a program's failure said, in one line.
std::string first_lines(const std::string& err) {
    // The cut at 2000 bytes bounds the exception text. Trimming the end removes the newline the
    // driver writes after its message, and the cast keeps isspace defined for bytes above 127.
    std::string s = err.substr(0, 2000);
    while (!s.empty() && std::isspace((unsigned char)s.back())) s.pop_back();
    return s.empty() ? "no message" : s;
}

// Gives the comparison key for stems: "Load" and "load" both become "load", while the stem itself
// keeps its case.
std::string lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

}  // namespace

std::vector<std::string> figure_stems(const std::vector<PageChart>& charts) {
    const size_t longest = 100;
    std::vector<std::string> stems;
    std::set<std::string> taken;  // lower case: a file system may not tell case apart
    for (const PageChart& c : charts) {
        std::string stem;
        for (char ch : c.name) {
            // Spelled-out ranges keep the test independent of the locale, and bytes of non-ASCII
            // characters fall outside them. A run of rejected characters, '-' included, becomes
            // one '-', and none is put at the start: "Load (a) -- x" gives "Load-a-x".
            const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                              ch == '_';
            if (keep) stem += ch;
            else if (!stem.empty() && stem.back() != '-') stem += '-';
        }
        // The cut comes before the trim because it can leave a '-' as the last character.
        if (stem.size() > longest) stem.resize(longest);
        while (!stem.empty() && stem.back() == '-') stem.pop_back();
        // A name without a usable character, such as "***", would otherwise give an empty file
        // name.
        if (stem.empty()) stem = "chart";
        std::string unique = stem;
        // The suffix is added to the original stem on each try and the result is checked again, so
        // it cannot hit a chart whose own name ends that way. "Load", "load", "LOAD" become
        // "Load", "load-2", "LOAD-3".
        for (int n = 2; taken.count(lower(unique)); ++n) unique = fmt::format("{}-{}", stem, n);
        taken.insert(lower(unique));
        stems.push_back(unique);
    }
    return stems;
}

FigureTools find_figure_tools() {
    FigureTools t;
    t.node = on_path("node");
    // Some systems install the program under this second name.
    if (t.node.empty()) t.node = on_path("nodejs");
    if (t.node.empty())
        throw MissingTool(
            "--figures: Node.js is not installed (no node or nodejs on PATH); it draws the charts: "
            "apt-get install nodejs");
    t.rsvg_convert = on_path("rsvg-convert");
    if (t.rsvg_convert.empty())
        throw MissingTool(
            "--figures: rsvg-convert is not installed; it makes the PDF and PNG files: apt-get install "
            "librsvg2-bin");
    return t;
}

std::vector<std::string> render_svgs(const FigureTools& tools, const std::vector<PageChart>& charts,
                                     const std::string& vega_js) {
    if (charts.empty()) return {};
    // size() counts bytes, which is what the driver needs: it cuts the raw buffer at this length
    // before decoding UTF-8. The remainder must parse as one JSON array, so the specs are joined
    // with commas.
    std::string input = fmt::format("{}\n", vega_js.size()) + vega_js + "[";
    for (size_t i = 0; i < charts.size(); ++i) input += (i ? ",\n" : "") + charts[i].spec;
    input += "]";
    std::string out, err;
    // The script goes in as the argument of -e, which leaves standard input free for the bundle
    // and the specs.
    const campaign::JobOutcome o = campaign::run_command({tools.node, "-e", driver}, &out, &err, &input);
    // The driver writes its output after the last chart is drawn, so a failure on one chart yields
    // none of them.
    if (o.kind != campaign::JobOutcome::Kind::Exited || o.code != 0) {
        std::string what = first_lines(err);
        // "chart N: ..." names the chart by its name.
        if (what.rfind("chart ", 0) == 0) {
            // The driver counts from 1 and 6 is the length of "chart ": "chart 3: bad" gives n =
            // 3, and charts[2].name replaces the number in front of ": bad". The range check keeps
            // n - 1 inside the list, also for 0, which strtoul returns when no digits follow.
            const size_t n = std::strtoul(what.c_str() + 6, nullptr, 10);
            if (n >= 1 && n <= charts.size()) what = "chart " + charts[n - 1].name + what.substr(what.find(':'));
        }
        throw std::runtime_error(
            fmt::format("--figures: {} could not draw the charts ({}): {}", tools.node, campaign::describe(o), what));
    }
    std::vector<std::string> svgs;
    size_t at = 0;
    while (at < out.size() && svgs.size() < charts.size()) {
        const size_t nl = out.find('\n', at);
        if (nl == std::string::npos) break;
        // strtoull stops at the newline. For "5\n<svg>" the newline is at 1, the 5 bytes from 2 on
        // are the document, and the next length starts at 7.
        const size_t length = std::strtoull(out.c_str() + at, nullptr, 10);
        // A length reaching past the output means it was cut short. Ending exactly at its size is
        // right for the last chart.
        if (nl + 1 + length > out.size()) break;
        svgs.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out.substr(nl + 1, length) + "\n");
        at = nl + 1 + length;
    }
    // The count catches missing charts, and the position catches bytes left over after the last
    // expected one.
    if (svgs.size() != charts.size() || at != out.size())
        throw std::runtime_error(
            fmt::format("--figures: {} gave {} of the {} charts, cut short", tools.node, svgs.size(), charts.size()));
    return svgs;
}

std::string convert_svg(const FigureTools& tools, const std::string& svg, FigureFormat format) {
    // A date the user fixed for reproducible files, else the epoch: never the clock.
    const char* given = std::getenv("SOURCE_DATE_EPOCH");
    std::string epoch = given ? given : "";
    // Up to 19 digits are accepted, which fits an unsigned 64-bit number. Text such as "-5" or
    // "1e9" is replaced by "0" instead of reaching the converter.
    const bool number = !epoch.empty() && epoch.size() < 20 &&
                        epoch.find_first_not_of("0123456789") == std::string::npos;
    if (!number) epoch = "0";
    // env sets the variable for the child alone, so this process's own environment stays
    // unchanged.
    std::vector<std::string> argv = {"env", "SOURCE_DATE_EPOCH=" + epoch, tools.rsvg_convert};
    if (format == FigureFormat::Pdf) argv.insert(argv.end(), {"--format", "pdf"});
    else argv.insert(argv.end(), {"--format", "png", "--zoom", "2"});
    std::string out, err;
    const campaign::JobOutcome o = campaign::run_command(argv, &out, &err, &svg);
    // An empty result counts as a failure even when the program exits with 0; otherwise the caller
    // would write an empty file.
    if (o.kind != campaign::JobOutcome::Kind::Exited || o.code != 0 || out.empty())
        throw std::runtime_error(
            fmt::format("--figures: {} failed ({}): {}", tools.rsvg_convert, campaign::describe(o), first_lines(err)));
    return out;
}

}  // namespace cellsim::report

#include "report/vega_bundle.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>

namespace cellsim::report {

namespace {

// In dependency order: each module's dependencies come before it. The
// geographic, force, label, hierarchy, regression, voronoi and word-cloud
// modules are left out: no report chart uses them (and two need d3
// modules that libjs-vega does not carry).
const char* const modules[] = {
    "vega-util",       "vega-time",       "vega-format",          "vega-loader",     "vega-dataflow",
    "vega-scale",      "vega-canvas",     "vega-scenegraph",      "vega-expression", "vega-selection",
    "vega-statistics", "vega-functions",  "vega-event-selector",  "vega-runtime",    "vega-parser",
    "vega-view",       "vega-transforms", "vega-view-transforms", "vega-encode",
};

// The UMD wrappers call define([deps], factory) when define.amd is set.
// The loader names each module before its text runs ("vega-selections" is
// how vega-functions asks for vega-selection) and afterwards assembles the
// `vega` namespace as the library's own entry module does: every module's
// exports, with the transforms registered in the dataflow.
const char* const prelude = R"JS(
(function () {
  var registry = {}, current = null;
  var aliases = { "vega-selections": "vega-selection" };
  window.__cellsimModule = function (name) { current = name; };
  window.define = function (deps, factory) {
    if (typeof deps === "function") { factory = deps; deps = ["exports"]; }
    var exports = {};
    var args = deps.map(function (d) {
      if (d === "exports") return exports;
      var m = registry[aliases[d] || d];
      if (!m) throw new Error("vega module " + current + " needs " + d + ", which is not loaded");
      return m;
    });
    factory.apply(null, args);
    registry[current] = exports;
  };
  window.define.amd = {};
  window.__cellsimVega = function () {
    var vega = {};
    Object.keys(registry).forEach(function (k) { Object.assign(vega, registry[k]); });
    Object.assign(registry["vega-dataflow"].transforms, registry["vega-transforms"],
                  registry["vega-view-transforms"], registry["vega-encode"]);
    delete window.define;
    delete window.__cellsimModule;
    delete window.__cellsimVega;
    window.vega = vega;
  };
})();
)JS";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(fmt::format(
            "cannot read {} (the report's charts need Debian's libjs-vega: apt-get install libjs-vega)", path));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A script's text ends at the first "</script"; keep the library's own
// strings from closing the element.
std::string script_safe(std::string js) {
    for (size_t at = 0; (at = js.find("</", at)) != std::string::npos; at += 3) {
        std::string next = js.substr(at + 2, 6);
        for (char& c : next) c = (char)std::tolower((unsigned char)c);
        if (next == "script") js.replace(at, 2, "<\\/");  // "<\/" means "</" in strings and patterns
    }
    return js;
}

}  // namespace

std::string vega_directory() { return CELLSIM_VEGA_DIR; }

std::string vega_script(const std::string& dir) {
    std::string js = prelude;
    for (const char* m : modules) {
        js += fmt::format("__cellsimModule(\"{}\");\n", m);
        js += script_safe(read_file(fmt::format("{}/{}.min.js", dir, m)));
        js += "\n";
    }
    js += "__cellsimVega();\n";
    return js;
}

}  // namespace cellsim::report

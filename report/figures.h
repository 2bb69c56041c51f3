// Figures for a paper: the charts of a report page drawn as files. The
// page's own Vega specs are drawn by the page's own Vega (the libjs-vega
// bundle of vega_bundle.h) under Node.js, headless, into SVG; rsvg-convert
// turns each SVG into PDF (text kept as text, fonts embedded) and PNG.
// Nothing is drawn a second way, so a figure shows what the page shows.
//
// Programs are started with argument vectors (no shell) and given the
// documents on standard input: no chart name or text reaches a command
// line.
#ifndef CELLSIM_REPORT_FIGURES_H
#define CELLSIM_REPORT_FIGURES_H

#include <stdexcept>
#include <string>
#include <vector>

#include "report/html_page.h"

namespace cellsim::report {

// A program the figures need is not installed; the message names it and
// the Debian package that has it.
class MissingTool : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file name stem per chart, from its name: letters, digits, '_' and
// '-' only (never first), at most 100 characters, unique even where the
// file system ignores case ("-2", "-3", ... on a repeat).
std::vector<std::string> figure_stems(const std::vector<PageChart>& charts);

// The programs, found on PATH; throws MissingTool for the first one
// missing. Checked before anything is drawn.
struct FigureTools {
    std::string node;          // node or nodejs (Debian: nodejs)
    std::string rsvg_convert;  // Debian: librsvg2-bin
};
FigureTools find_figure_tools();

// Every chart as a standalone SVG document, in order. Throws
// std::runtime_error naming the chart that could not be drawn.
std::vector<std::string> render_svgs(const FigureTools& tools, const std::vector<PageChart>& charts,
                                     const std::string& vega_js);

// An SVG document as PDF (one page of the chart's size) or PNG (twice the
// chart's size in pixels, as the page's "Save PNG"). Same SVG, same bytes:
// the PDF's creation date is SOURCE_DATE_EPOCH when that is set to a
// number, else the epoch.
enum class FigureFormat { Pdf, Png };
std::string convert_svg(const FigureTools& tools, const std::string& svg, FigureFormat format);

}  // namespace cellsim::report

#endif

// One self-contained HTML report page: text, tables and Vega charts, with
// the charting library inlined. Each chart renders as SVG in the page and
// offers "SVG" and "PNG" downloads.
//
// For the browser tests the page reports how rendering went: the element
// #render-status gets data-charts (charts on the page), data-rendered
// (charts drawn) and data-errors (script errors caught), and every error's
// text is listed in #render-errors.
#ifndef CELLSIM_REPORT_HTML_PAGE_H
#define CELLSIM_REPORT_HTML_PAGE_H

#include <string>
#include <vector>

namespace cellsim::report {

std::string html_escape(const std::string& text);

// A table; cells are text (escaped). Columns from `numeric_from` on are
// right-aligned.
std::string html_table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                       size_t numeric_from = 1, const std::string& caption = "");

// A chart of the page: its file name stem and its Vega spec (JSON).
struct PageChart {
    std::string id, name, spec;
};

class HtmlPage {
public:
    explicit HtmlPage(std::string title);

    void heading(const std::string& text, int level = 2);
    void paragraph(const std::string& text);  // escaped
    void add_html(const std::string& html);   // as given
    // The chart's container, for add_html (alone or beside a table);
    // `name` names the downloaded files. `vega_spec` is the chart in Vega JSON.
    std::string chart(const std::string& name, const std::string& vega_spec, const std::string& caption = "");
    // A script of the page's own, run after the charts' (its errors are
    // counted in #render-status like theirs).
    void add_script(const std::string& js);
    // A chart and the table of its numbers side by side.
    void chart_with_table(const std::string& chart_html, const std::string& table_html);

    std::string html(const std::string& vega_js) const;
    // Every chart added, in page order: the figures drawn from the page.
    const std::vector<PageChart>& charts() const { return charts_; }

private:
    std::string title_;
    std::string body_;
    std::vector<PageChart> charts_;
    std::string scripts_;
};

}  // namespace cellsim::report

#endif

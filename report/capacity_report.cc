/*
 * Builds one HTML page from admission tests that run while the page is being put together.
 * capacity_report asks region_series for the edge of the region at the given setting, and that one
 * result feeds the step chart, the table and the power chart, so all three show the same numbers.
 * A dual-mode test gets two more charts, each made of four newly computed series that vary one
 * setting and hold the other.
 */
#include "report/capacity_report.h"

#include <fmt/core.h>

#include "report/chart_specs.h"
#include "report/html_page.h"
#include "report/report_inputs.h"
#include "report/vega_bundle.h"

namespace cellsim::report {

namespace {

// Copies the rows into three parallel vectors, so index i is the same edge point in each. The
// table and the charts loop to the length of other and index the rest with it, so the three must
// grow together.
RegionSeries region_series(const std::string& name, const theory::AdmissionTest& test, theory::TestSetting setting,
                           int max_other, const std::string& plugin_dir) {
    RegionSeries s;
    s.name = name;
    const theory::AdmitFunction admit = theory::open_admission_test(test, setting, plugin_dir);
    for (const theory::RegionRow& r : theory::admission_region(admit, max_other)) {
        // A negative class0 ends the series: this row and any after it are dropped. With class0
        // values 5, 2, -1 two points remain; a negative first row leaves the series empty.
        if (r.class0 < 0) break;
        s.other.push_back(r.n_other);
        s.class0.push_back(r.class0);
        s.pmax.push_back(r.pmax);
    }
    return s;
}

std::string rows_table(const std::vector<RegionSeries>& series) {
    // The setting column is added for two or more series. Rows and header must gain it together to
    // stay aligned, and the last argument of html_table goes from 0 to 1 with it.
    const bool named = series.size() > 1;
    std::vector<std::vector<std::string>> rows;
    for (const RegionSeries& s : series)
        for (size_t i = 0; i < s.other.size(); ++i) {
            std::vector<std::string> row = {std::to_string(s.other[i]), std::to_string(s.class0[i]),
                                            number_text(s.pmax[i])};
            if (named) row.insert(row.begin(), s.name);
            rows.push_back(row);
        }
    std::vector<std::string> header = {"other-class calls", "largest class-0 count", "largest power"};
    if (named) header.insert(header.begin(), "setting");
    return html_table(header, rows, named ? 1 : 0);
}

}  // namespace

std::string capacity_report(const theory::AdmissionTest& test, theory::TestSetting setting, int max_other,
                            const std::string& plugin_dir) {
    HtmlPage page(fmt::format("cellsim capacity: test {}", test.name));
    page.add_html("<h1>" + html_escape(fmt::format("Admission region of the {} test", test.name)) + "</h1>");
    page.add_html("<div class=\"sub\">" + html_escape(test.description) + "</div>");
    page.paragraph(
        "A cell is admitted when every transmit power of the power-control solution lies between 0 and "
        "0.025. The region below is computed by the model library's own test: for each number of "
        "other-class calls, the largest number of class-0 calls it accepts (a cell with a call less is "
        "always accepted too), and the largest power on that edge.");
    const bool dual = theory::is_dual_mode(test);
    const std::string here = dual ? fmt::format("calls at distance {:g}, Alpha {:g}", setting.distance, setting.alpha)
                                  : std::string("calls at distance 1000");
    // The chart and table builders take lists, hence a vector of one. Its single entry also keeps
    // the legend and the setting column out.
    const std::vector<RegionSeries> one = {region_series(here, test, setting, max_other, plugin_dir)};
    page.heading("The region");
    page.chart_with_table(page.chart("admission-region", region_chart_spec("Admission region, " + here, one, false),
                                     "Step line: the largest class-0 count admitted beside each number of "
                                     "other-class calls; the region is everything on or below it."),
                          rows_table(one));
    page.add_html(page.chart("largest-power",
                             region_chart_spec("Largest transmit power along the region's edge", one, true),
                             "The largest of the cell's transmit powers at the edge of the region (admissible: up "
                             "to 0.025)."));
    if (dual) {
        // TestSetting is filled by position, Alpha first and distance second. With Alpha 0.5 and
        // distance 500, the first loop goes from (0.5, 250) to (0.5, 1000) and the second from
        // (0.25, 500) to (1, 500). Each of the eight series opens the test and computes a region
        // of its own.
        std::vector<RegionSeries> by_distance, by_alpha;
        for (float d : {250.0f, 500.0f, 750.0f, 1000.0f})
            by_distance.push_back(
                region_series(fmt::format("distance {:g}", d), test, {setting.alpha, d}, max_other, plugin_dir));
        for (float a : {0.25f, 0.5f, 0.75f, 1.0f})
            by_alpha.push_back(
                region_series(fmt::format("Alpha {:g}", a), test, {a, setting.distance}, max_other, plugin_dir));
        page.heading("How the region shrinks");
        page.add_html(
            "<div class=\"pair\">" +
            page.chart("region-by-distance",
                       region_chart_spec(fmt::format("With distance (Alpha {:g})", setting.alpha), by_distance, false),
                       "Every call placed at the distance shown: farther calls need more power.") +
            page.chart("region-by-alpha",
                       region_chart_spec(fmt::format("With Alpha (distance {:g})", setting.distance), by_alpha, false),
                       "The interference factor between the classes (\"Alpha_OV_factor\").") +
            "</div>");
    }
    // A negative max_other leaves the note out; admission_region receives the value unchanged
    // either way.
    if (max_other >= 0)
        page.add_html("<p class=\"note\">" +
                      html_escape(fmt::format("Rows up to {} other-class calls (--max).", max_other)) + "</p>");
    return page.html(vega_script());
}

}  // namespace cellsim::report

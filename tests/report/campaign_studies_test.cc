// The campaign page of four studies a researcher runs, as small campaigns
// of short runs, in headless Chromium: a load campaign with uneven
// replications, a mobility study of six mean stays, a 3 x 3
// load-by-mobility sweep and a dual-mode network type by Alpha sweep. On
// each page: the theory's inputs are each point's own; the replications
// are the true counts; every legend stands right of its plot with whole
// labels; a switch is drawn as categories named as the model names them,
// with no line between them; the series charts' labels do not print over
// each other and the warm-up is labelled; axes carry their units; and the
// whole-run counters, inputs and double counts are set aside, not charted.
// Screenshots go to artefacts/ in the build directory.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "chromium.h"
#include "page_dom.h"
#include "run_cellsim.h"

namespace {

using namespace cellsim_test;

const std::string studies = std::string(CELLSIM_TEST_FIXTURES) + "/report/studies";
const std::string load_scenario = std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml";

constexpr double metric_plot_width = 460;  // the metric charts' plot area, px

std::vector<std::string> texts_after(const std::string& fig, const std::string& role) {
    std::vector<std::string> out;
    const std::regex re(role + "\"[^>]*>(?:<g[^>]*>)*<text[^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(fig.begin(), fig.end(), re), end; it != end; ++it) out.push_back((*it)[1].str());
    return out;
}

// The axis titles of a chart: the bottom one first.
std::vector<std::string> axis_titles(const std::string& fig) { return texts_after(fig, "role-axis-title"); }

std::vector<std::string> legend_labels(const std::string& fig) { return texts_after(fig, "role-legend-label"); }

// Where each legend of a chart starts, left to right (px from the plot's left edge).
std::vector<double> legend_lefts(const std::string& fig) {
    std::vector<double> out;
    const std::regex re("<g class=\"mark-group role-legend\"[^>]*><g transform=\"translate\\(([-0-9.e]+),");
    for (std::sregex_iterator it(fig.begin(), fig.end(), re), end; it != end; ++it) out.push_back(std::stod((*it)[1]));
    return out;
}

// The text of the summary entry `key`.
std::string summary_entry(const std::string& dom, const std::string& key) {
    std::smatch m;
    const std::regex re("<dt>" + key + "</dt><dd>([^<]*)</dd>");
    return std::regex_search(dom, m, re) ? m[1].str() : "";
}

struct Study {
    std::string name;
    std::vector<std::vector<std::string>> sweeps;  // into {db}
    std::vector<std::string> report_args;          // beside the database
    std::string x_title;                           // the metric charts' x axis
    std::string series_parameter;                  // the legend's title, "" for one line
};

struct Opened {
    Page page;
    std::string html;
};

Opened open_study(const Study& s, const std::string& dir) {
    const std::string db = dir + "/" + s.name + ".db";
    for (std::vector<std::string> args : s.sweeps) {
        args.insert(args.end(), {"--out", db, "--quiet", "-j", "2"});
        const auto sweep = run_cellsim(args);
        EXPECT_EQ(sweep.status, 0) << sweep.err;
    }
    std::vector<std::string> args = {"report", db, "--out", dir + "/" + s.name + ".html"};
    args.insert(args.end(), s.report_args.begin(), s.report_args.end());
    const auto report = run_cellsim(args);
    EXPECT_EQ(report.status, 0) << report.err;
    const std::string html_path = dir + "/" + s.name + ".html";
    Opened o{browser().open(html_path), read_file(html_path)};
    expect_rendered(o.page, o.html);
    browser().screenshot(html_path, artefact("study-" + s.name + ".png"), 1280, 2400);
    return o;
}

// The faults no campaign page may show, whatever the study.
void expect_no_fault(const Study& s, const std::string& dom) {
    const std::vector<std::string> names = figure_names(dom);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string fig = figure(dom, name);
        const bool series_chart = name == "occupancy-series";
        const double plot_width = series_chart ? 420 : metric_plot_width;
        // Legends right of the plot, their labels whole and those of the table.
        for (double left : legend_lefts(fig)) EXPECT_GE(left, plot_width);
        for (const std::string& label : legend_labels(fig)) {
            EXPECT_EQ(label.find("\u2026"), std::string::npos) << "cut: " << label;
            EXPECT_EQ(label.find("..."), std::string::npos) << "cut: " << label;
        }
        const std::vector<std::string> titles = axis_titles(fig);
        ASSERT_GE(titles.size(), 2u);
        if (series_chart) {
            EXPECT_EQ(titles[0], "simulated time (s)");
            // One warm-up rule for the points' shared warm-up, labelled with its time.
            const auto warmup = items(fig, "warmup_label");
            EXPECT_EQ(warmup.size(), 1u);
            for (const std::string& w : warmup)
                EXPECT_TRUE(std::regex_match(item_text(w), std::regex("warm-up [0-9]+ s"))) << w;
            // The transient labels (about 80 x 10 px each) never overlap.
            const auto labels = items(fig, "transient_label");
            EXPECT_EQ(labels.size(), items(fig, "transient").size());
            for (size_t i = 0; i < labels.size(); ++i)
                for (size_t j = i + 1; j < labels.size(); ++j) {
                    const auto a = item_place(labels[i]), b = item_place(labels[j]);
                    EXPECT_TRUE(std::fabs(a.first - b.first) >= 80 || std::fabs(a.second - b.second) >= 11)
                        << labels[i] << "\n"
                        << labels[j];
                }
            continue;
        }
        EXPECT_EQ(titles[0], s.x_title);
        if (!s.series_parameter.empty()) {
            // The legend names each line as the table's series column does.
            std::set<std::string> in_table;
            for (const auto& row : table_after(dom, name))
                if (row.size() > 1) in_table.insert(row[1]);
            const std::vector<std::string> labels = legend_labels(fig);
            EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()), in_table);
            EXPECT_EQ(legend_lefts(fig).size(), 1u);
        }
    }
    // Inputs, whole-run counters beside a windowed copy and double counts
    // are no default charts; the closed section has their tables, marked.
    const size_t aside = dom.find("<details class=\"set-aside\">");
    ASSERT_NE(aside, std::string::npos);
    const std::string section = dom.substr(aside, dom.find("</details>", aside) - aside);
    const std::regex heading("<h4>([^<]*) \\(([^)]*)\\) <span class=\"note\">\\(([^<]*)\\)</span>");
    std::map<std::string, std::string> marked;  // "name (module)" -> its mark
    for (std::sregex_iterator it(section.begin(), section.end(), heading), end; it != end; ++it) {
        const std::string title = (*it)[1].str() + " (" + (*it)[2].str() + ")";
        marked[(*it)[1].str()] = (*it)[3].str();
        std::string file;  // the chart's name, as the page names its downloads
        for (char ch : title)
            if (std::isalnum((unsigned char)ch) || ch == '_') file += ch;
            else if (!file.empty() && file.back() != '-') file += '-';
        while (!file.empty() && file.back() == '-') file.pop_back();
        EXPECT_EQ(std::find(names.begin(), names.end(), file), names.end()) << title << " is charted";
    }
    EXPECT_EQ(marked["Erlangs"], "the same in every replication (an input, not a measurement)");
    const std::string suffix = s.name.rfind("dual", 0) == 0 ? "(UMTS)" : "";
    EXPECT_EQ(marked["newcall_total" + suffix], "whole run, warm-up included; counts an admitted call twice");
    EXPECT_EQ(marked["newcall_drop" + suffix], "whole run, warm-up included");
    EXPECT_EQ(marked["newcall_total (window)"], "counts an admitted call twice");
    // The windowed counts stand in the whole-run ones' place.
    for (const char* windowed : {"newcall_drop-window-net-queue", "handover_drop-window-net-queue"})
        EXPECT_NE(std::find(names.begin(), names.end(), windowed), names.end()) << windowed;
}

// The theory's inputs per point: the row of each point by its label.
std::map<std::string, std::vector<std::string>> theory_inputs(const std::string& dom) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& row : table_at(dom, "The theory's inputs at each point"))
        if (!row.empty()) out[row[0]] = row;
    return out;
}

TEST(CampaignStudies, LoadCampaignWithUnevenReplications) {
    if (!browser().available()) GTEST_SKIP() << "headless Chromium cannot start: " << browser().why();
    const std::string dir = fresh_dir("study_load");
    // Two replications of every load, two more at the lighter two.
    const std::vector<std::string> runs = {"--set", "simulation.duration=8000", "--set", "simulation.warmup=2000"};
    std::vector<std::string> all = {"sweep", load_scenario, "--reps", "2"},
                             light = {"sweep", load_scenario, "--reps", "4", "--vary", "load=56.25,65.625"};
    all.insert(all.end(), runs.begin(), runs.end());
    light.insert(light.end(), runs.begin(), runs.end());
    const Study s{"load", {all, light}, {}, "load (Erl)", ""};
    const Opened o = open_study(s, dir);
    expect_no_fault(s, o.page.dom);
    const std::map<std::string, int> reps = {{"56.25", 4}, {"65.625", 4}, {"75", 2}, {"84.375", 2}, {"93.75", 2}};
    std::string expected = "2 to 4 per point:";
    for (const char* load : {"56.25", "65.625", "75", "84.375", "93.75"})
        expected += fmt::format("{} {} at load={}", expected.back() == ':' ? "" : ",", reps.at(load), load);
    EXPECT_EQ(summary_entry(o.page.dom, "replications"), expected);
    // Each point's n is its replications.
    for (const auto& row : table_after(o.page.dom, "blocking-probability")) {
        ASSERT_GE(row.size(), 2u);
        EXPECT_EQ(row[1], std::to_string(reps.at(row[0])));
    }
    // The theory at each load is that load's: calls of load x 16 s, the offered load per cell.
    const auto inputs = theory_inputs(o.page.dom);
    ASSERT_EQ(inputs.size(), reps.size());
    for (const auto& [load, n] : reps) {
        const auto& row = inputs.at("load=" + load);
        ASSERT_GE(row.size(), 5u);
        EXPECT_DOUBLE_EQ(std::stod(row[2]), 16 * std::stod(load)) << "mean call";
        EXPECT_NEAR(std::stod(row[1]), std::stod(load), 0.01 * std::stod(load)) << "load per cell";
    }
    EXPECT_NE(o.page.dom.find("mean call 900 to 1500 s"), std::string::npos);
    // Five points, five transients, five labels one below the other.
    EXPECT_EQ(items(figure(o.page.dom, "occupancy-series"), "transient_label").size(), 5u);
}

TEST(CampaignStudies, MobilityStudyOfSixStays) {
    if (!browser().available()) GTEST_SKIP() << "headless Chromium cannot start: " << browser().why();
    const Study s{"mobility", {{"sweep", studies + "/mobility.toml"}}, {}, "stay (s)", ""};
    const Opened o = open_study(s, fresh_dir("study_mobility"));
    expect_no_fault(s, o.page.dom);
    EXPECT_EQ(summary_entry(o.page.dom, "replications"), "2 per point");
    const auto inputs = theory_inputs(o.page.dom);
    ASSERT_EQ(inputs.size(), 6u);
    for (const auto& [point, row] : inputs) {
        ASSERT_GE(row.size(), 6u);
        EXPECT_EQ("stay=" + row[4], point) << "mean stay";
        EXPECT_EQ(row[2], "1000") << "mean call";
    }
    EXPECT_NE(o.page.dom.find("mean stay in a cell 150 to 4800 s"), std::string::npos);
}

TEST(CampaignStudies, LoadByMobilitySweep) {
    if (!browser().available()) GTEST_SKIP() << "headless Chromium cannot start: " << browser().why();
    const Study s{"load-mobility", {{"sweep", studies + "/load_mobility.toml"}}, {}, "load (Erl)", "stay"};
    const Opened o = open_study(s, fresh_dir("study_load_mobility"));
    expect_no_fault(s, o.page.dom);
    const std::string blocking = figure(o.page.dom, "blocking-probability");
    EXPECT_EQ(legend_labels(blocking), (std::vector<std::string>{"300", "1200", "4800"}));
    EXPECT_EQ(items(blocking, "lines").size(), 3u);
    EXPECT_EQ(items(blocking, "points").size(), 9u);
    // Nine points, each with its own load and stay in the theory.
    const auto inputs = theory_inputs(o.page.dom);
    ASSERT_EQ(inputs.size(), 9u);
    for (const auto& [point, row] : inputs) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(point, m, std::regex("load=([0-9.]+), stay=([0-9]+)"))) << point;
        EXPECT_DOUBLE_EQ(std::stod(row[2]), 16 * std::stod(m[1])) << point;
        EXPECT_EQ(row[4], m[2].str()) << point;
    }
}

TEST(CampaignStudies, DualModeNetworkTypeByAlpha) {
    if (!browser().available()) GTEST_SKIP() << "headless Chromium cannot start: " << browser().why();
    const std::string dir = fresh_dir("study_dual");
    // By default the numeric Alpha is the x axis and the switch tells the lines apart, by its names.
    const Study by_alpha{"dual", {{"sweep", studies + "/dual.toml"}}, {}, "Alpha_OV_factor", "UMTS(0) ou TARQ (1)"};
    const Opened o = open_study(by_alpha, dir);
    expect_no_fault(by_alpha, o.page.dom);
    EXPECT_EQ(legend_labels(figure(o.page.dom, "blocking-probability")), (std::vector<std::string>{"UMTS", "TARQ"}));
    EXPECT_EQ(summary_entry(o.page.dom, "varied: net.queue.UMTS\\(0\\) ou TARQ \\(1\\)"), "0 (UMTS), 1 (TARQ)");
    // The switch along x: two categories, each series' points side by side, no line between them.
    const Study by_type{"dual-by-type", {}, {"--x", "UMTS(0) ou TARQ (1)"}, "UMTS(0) ou TARQ (1)", "Alpha_OV_factor"};
    std::filesystem::copy_file(dir + "/dual.db", dir + "/dual-by-type.db");
    const Opened x = open_study(by_type, dir);
    expect_no_fault(by_type, x.page.dom);
    const std::string fig = figure(x.page.dom, "blocking-probability");
    EXPECT_TRUE(items(fig, "lines").empty());
    const size_t at = fig.find("role-axis-label");
    const std::string x_labels = fig.substr(at, fig.find("role-axis-domain", at) - at);
    std::vector<std::string> shown;
    const std::regex text("<text[^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(x_labels.begin(), x_labels.end(), text), end; it != end; ++it)
        shown.push_back((*it)[1].str());
    EXPECT_EQ(shown, (std::vector<std::string>{"UMTS", "TARQ"}));
    std::set<double> xs;
    for (const std::string& p : items(fig, "points")) xs.insert(item_place(p).first);
    EXPECT_EQ(xs.size(), items(fig, "points").size()) << "points of one category drawn over each other";
}

}  // namespace

namespace {

// The report's choices on one 3 x 3 campaign: the x parameter, a log y
// axis, the intervals' level and the metrics charted.
TEST(CampaignStudies, ChoicesOfAxisScaleLevelAndMetrics) {
    if (!browser().available()) GTEST_SKIP() << "headless Chromium cannot start: " << browser().why();
    const std::string dir = fresh_dir("study_choices");
    const std::string db = dir + "/sweep.db";
    const auto sweep = run_cellsim({"sweep", studies + "/load_mobility.toml", "--out", db, "--quiet", "-j", "2"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    auto page = [&](const std::string& name, std::vector<std::string> choices) {
        const std::string html = dir + "/" + name + ".html";
        std::vector<std::string> args = {"report", db, "--out", html};
        args.insert(args.end(), choices.begin(), choices.end());
        const auto report = run_cellsim(args);
        EXPECT_EQ(report.status, 0) << report.err;
        Page p = browser().open(html);
        expect_rendered(p, read_file(html));
        browser().screenshot(html, artefact("choices-" + name + ".png"), 1280, 1600);
        return p;
    };
    const std::string name = "blocking-probability";

    // --x stay: the stays along x (in seconds), one line per load.
    const Page by_stay = page("by-stay", {"--x", "stay", "--no-theory"});
    const std::string fig = figure(by_stay.dom, name);
    EXPECT_EQ(axis_titles(fig).front(), "stay (s)");
    EXPECT_EQ(legend_labels(fig), (std::vector<std::string>{"56.25", "75", "93.75"}));
    EXPECT_EQ(items(fig, "lines").size(), 3u);

    // --log-y: the points' heights go as the logarithm of their means.
    const Page log_page = page("log-y", {"--log-y", "--no-theory", "--metric", "blocking probability"});
    const std::string log_fig = figure(log_page.dom, name);
    std::map<std::pair<std::string, std::string>, double> mean;  // (load, stay) -> mean
    for (const auto& row : table_after(log_page.dom, name)) {
        ASSERT_GE(row.size(), 4u);
        mean[{row[0], row[1]}] = std::stod(row[3]);
    }
    std::vector<double> means, heights;
    for (const auto& [key, m] : mean)
        if (m > 0) means.push_back(m);
    for (const std::string& p : items(log_fig, "points")) heights.push_back(item_place(p).second);
    ASSERT_EQ(heights.size(), means.size()) << "the points above 0, none other";
    ASSERT_GE(means.size(), 3u);
    std::sort(means.begin(), means.end());
    std::sort(heights.begin(), heights.end(), std::greater<double>());  // larger means higher up: smaller y
    const double px_per_decade = (heights.front() - heights.back()) /
                                 (std::log10(means.back()) - std::log10(means.front()));
    for (size_t i = 1; i + 1 < means.size(); ++i)
        EXPECT_NEAR(heights.front() - heights[i], px_per_decade * (std::log10(means[i]) - std::log10(means.front())),
                    1.5)
            << "point " << i;

    // --level 0.9: every interval narrower than the 95 % one, and said so.
    const Page at_95 = page("level-95", {"--no-theory", "--metric", "blocking probability"});
    const Page at_90 = page("level-90", {"--no-theory", "--metric", "blocking probability", "--level", "0.9"});
    EXPECT_NE(at_90.dom.find("90% CI low</th>"), std::string::npos);
    EXPECT_NE(at_90.dom.find("bars: 90% "), std::string::npos);
    const auto wide = table_after(at_95.dom, name), narrow = table_after(at_90.dom, name);
    ASSERT_EQ(wide.size(), narrow.size());
    size_t narrower = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        const double w95 = std::stod(wide[i][5]) - std::stod(wide[i][4]);
        const double w90 = std::stod(narrow[i][5]) - std::stod(narrow[i][4]);
        EXPECT_LE(w90, w95) << i;
        narrower += w90 < w95;
    }
    EXPECT_GT(narrower, 0u);

    // --metric: only the metrics asked for, a set-aside one charted and marked.
    const Page chosen = page("metrics",
                             {"--no-theory", "--metric", "Erlangs", "--metric", "metrics:blocking probability"});
    EXPECT_EQ(figure_names(chosen.dom), (std::vector<std::string>{name, "Erlangs-net-source", "occupancy-series"}));
    EXPECT_NE(figure(chosen.dom, "Erlangs-net-source").find(">Erlangs (net.source) [input]</text>"), std::string::npos);
}

}  // namespace

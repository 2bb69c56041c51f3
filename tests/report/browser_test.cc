// The report pages in a real browser: headless Chromium opens them from
// disk (nothing may come from the network), every chart must render
// without a console message, and the marks in each chart's SVG must match
// the numbers: one point and one interval per parameter point, the theory
// line, one hexagon per cell and one per wrapped neighbour position.
// Screenshots go to artefacts/ in the build directory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chromium.h"
#include "copy_runs.h"
#include "page_dom.h"
#include "run_cellsim.h"

namespace {

namespace fs = std::filesystem;
using namespace cellsim_test;

TEST(ReportPage, ShippedLoadCampaignHasEveryChartWithItsPointsIntervalsAndTheory) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_campaign");
    // The shipped campaign, shortened: 5 loads x 3 replications of 1800 s.
    const auto sweep = run_cellsim({"sweep", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", "--reps",
                                    "3", "--set", "simulation.duration=1800", "--set", "simulation.warmup=0", "--out",
                                    dir + "/load.db", "--quiet"});
    ASSERT_EQ(sweep.status, 0) << sweep.err;
    const auto report = run_cellsim({"report", dir + "/load.db"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html_path = dir + "/load.html";
    const Page page = c.open(html_path);
    expect_rendered(page, read_file(html_path));

    const std::vector<std::string> names = figure_names(page.dom);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "blocking-probability");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (name == "occupancy-series") continue;  // the sampled series (the campaign samples them), not per load
        const std::string fig = figure(page.dom, name);
        const auto rows = table_after(page.dom, name);
        EXPECT_EQ(rows.size(), 5u);  // one row per load
        size_t means = 0, intervals = 0;
        for (const auto& r : rows) {  // load, n, mean, CI low, CI high[, theory]
            ASSERT_GE(r.size(), 5u);
            means += finite_text(r[2]);
            intervals += finite_text(r[3]) && finite_text(r[4]);
        }
        EXPECT_EQ(items(fig, "points").size(), means);
        EXPECT_EQ(items(fig, "intervals").size(), intervals);
        EXPECT_EQ(items(fig, "caps_lo").size(), intervals);
        EXPECT_EQ(items(fig, "caps_hi").size(), intervals);
        EXPECT_EQ(items(fig, "lines").size(), 1u);
    }
    // The blocking probability has its theory line through all five loads.
    const std::string blocking = figure(page.dom, "blocking-probability");
    EXPECT_EQ(items(blocking, "points").size(), 5u);
    EXPECT_EQ(items(blocking, "intervals").size(), 5u);
    const auto theory = items(blocking, "theory");
    ASSERT_EQ(theory.size(), 1u);
    EXPECT_EQ(std::count(theory[0].begin(), theory[0].end(), 'L'), 4) << theory[0];  // M + 4 L: five vertices
    EXPECT_NE(page.dom.find("handover fixed-point approximation"), std::string::npos);
    for (const auto& r : table_after(page.dom, "blocking-probability")) {
        ASSERT_EQ(r.size(), 6u);
        EXPECT_TRUE(finite_text(r[5])) << "theory column";
    }
    c.screenshot(html_path, artefact("campaign-report.png"), 1280, 1600);
}

// A file that holds the default run and an 8 x 8 run (as `run` wrote them
// before it refused a file of another scenario): two points of one run each,
// drawn apart and said to be different scenarios, never one mean of two.
TEST(ReportPage, TwoScenariosInOneFileAreTwoPoints) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_two_scenarios");
    const std::vector<std::string> run = {"run", "--duration", "300", "--warmup", "0", "--console", "none", "--quiet"};
    std::vector<std::string> first = run, second = run;
    first.insert(first.end(), {"--out", dir + "/mixed.db"});
    second.insert(second.end(), {"--set", "net.queue.Network Grid Size=8", "--set", "net.source.number of cells=64",
                                 "--out", dir + "/other.db"});
    ASSERT_EQ(run_cellsim(first).status, 0);
    ASSERT_EQ(run_cellsim(second).status, 0);
    cellsim_test::copy_runs(dir + "/other.db", dir + "/mixed.db");
    // "Erlangs" is an input, charted only when asked for.
    const auto report = run_cellsim({"report", dir + "/mixed.db", "--no-theory", "--metric", "Erlangs"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html_path = dir + "/mixed.html";
    const Page page = c.open(html_path);
    expect_rendered(page, read_file(html_path));
    EXPECT_NE(page.dom.find("Note: the runs are of different scenarios (they differ in net.source.number of cells, "
                            "net.queue.Network Grid Size)"),
              std::string::npos);
    const std::string name = "Erlangs-net-source";
    const auto rows = table_after(page.dom, name);
    ASSERT_EQ(rows.size(), 2u);  // number of cells, grid size, n, mean, CI low, CI high
    EXPECT_EQ(rows[0], (std::vector<std::string>{"16", "4", "1", "62.5", "nan", "nan"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"64", "8", "1", "15.625", "nan", "nan"}));
    EXPECT_EQ(items(figure(page.dom, name), "points").size(), 2u);
    c.screenshot(html_path, artefact("two-scenarios-report.png"), 1280, 1200);
}

TEST(ReportPage, SingleRunMapsEveryCellAndItsWrappedNeighbours) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_runs");
    for (int g : {1, 4, 16}) {
        SCOPED_TRACE("grid " + std::to_string(g));
        const std::string db = dir + "/grid" + std::to_string(g) + ".db";
        std::vector<std::string> args = {"run",       std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml",
                                         "--set",     "net.queue.Network Grid Size=" + std::to_string(g),
                                         "--set",     "net.source.number of cells=" + std::to_string(g * g),
                                         "--out",     db,
                                         "--console", "none",
                                         "--quiet",   "--set"};
        // The 4 x 4 run also samples its series, long enough for a transient.
        args.push_back(g == 4 ? "simulation.duration=3600" : "simulation.duration=300");
        // The shorter runs have no warm-up: the file's is longer than they are.
        const std::vector<std::string> window = g == 4 ? std::vector<std::string>{"simulation.series_interval=30",
                                                                                  "simulation.warmup=auto"}
                                                       : std::vector<std::string>{"simulation.warmup=0"};
        for (const std::string& a : window) {
            args.push_back("--set");
            args.push_back(a);
        }
        const auto run = run_cellsim(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto report = run_cellsim({"report", db, "--no-theory"});
        ASSERT_EQ(report.status, 0) << report.err;
        const std::string html_path = dir + "/grid" + std::to_string(g) + ".html";
        const Page page = c.open(html_path);
        expect_rendered(page, read_file(html_path));
        const size_t wrapped = g == 1 ? 6 : 4 * g + 2;
        for (const char* name : {"Mean-occupancy-per-cell", "Peak-occupancy-per-cell", "Refused-calls-per-cell"}) {
            const std::string fig = figure(page.dom, name);
            ASSERT_FALSE(fig.empty()) << name;
            EXPECT_EQ(items(fig, "cells").size(), (size_t)(g * g)) << name;
            EXPECT_EQ(items(fig, "wrapped").size(), wrapped) << name;
        }
        if (g == 4) {
            // The wrapped copies carry the numbers of the cells across the edges:
            // above 12 13 14 15 12, below 3 0 1 2 3, left 3 7 11 15, right 0 4 8 12.
            std::vector<int> labels;
            for (const std::string& t : items(figure(page.dom, "Mean-occupancy-per-cell"), "wrapped_labels"))
                labels.push_back(std::stoi(t.substr(t.find('>') + 1)));
            std::sort(labels.begin(), labels.end());
            EXPECT_EQ(labels, (std::vector<int>{0, 0, 1, 2, 3, 3, 3, 4, 7, 8, 11, 12, 12, 12, 13, 14, 15, 15}));
            // The series: the blocking one per interval and since the warm-up,
            // then one per sampled column, each with the end of the transient.
            const std::string blocking = figure(page.dom, "new-call-blocking-series");
            ASSERT_FALSE(blocking.empty());
            EXPECT_EQ(items(blocking, "lines").size(), 2u);
            EXPECT_EQ(items(blocking, "transient").size(), 1u);
            EXPECT_EQ(items(blocking, "warmup").size(), 1u);
            const std::string occupancy = figure(page.dom, "Total-Occupancy-packets-net-queue");
            ASSERT_FALSE(occupancy.empty());
            EXPECT_EQ(items(occupancy, "lines").size(), 1u);
            EXPECT_EQ(items(occupancy, "transient").size(), 1u);
            c.screenshot(html_path, artefact("run-report-grid4.png"), 1280, 1500);
        }
    }
}

TEST(ReportPage, ARunsTheoryTableShowsItsDeclaredMetric) {
    // The default scenario (warm-up 5000 s): the page's "this run" figure is
    // the declared "blocking probability" stored with the run, over the
    // window, not a ratio of raw scalars; the grid is the window's.
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_declared_metric");
    const std::string db = dir + "/default.db";
    const auto run = run_cellsim(
        {"run", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--out", db, "--console", "none", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto e = run_cellsim({"export", db, "--format", "csv", "--metric", "metrics:blocking probability"});
    ASSERT_EQ(e.status, 0) << e.err;
    const size_t at = e.out.find(",metrics,blocking probability,");
    ASSERT_NE(at, std::string::npos) << e.out;
    const std::string line = e.out.substr(at, e.out.find('\n', at) - at);
    const double declared = std::stod(line.substr(line.rfind(',') + 1));
    const auto report = run_cellsim({"report", db});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html_path = dir + "/default.html";
    const Page page = c.open(html_path);
    expect_rendered(page, read_file(html_path));
    const std::regex row("<td>this run: blocking probability</td><td class=\"num\">([^<]*)</td>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page.dom, m, row)) << "no row of the declared metric";
    EXPECT_NEAR(std::stod(m[1].str()), declared, 5e-6 * declared);  // shown to 6 digits
    EXPECT_EQ(page.dom.find("newcall_drop / calls received"), std::string::npos);
    EXPECT_NE(page.dom.find("over the window, from the warm-up at 5000 s on"), std::string::npos);
    c.screenshot(html_path, artefact("run-report-declared-metric.png"), 1280, 1400);
}

TEST(ReportPage, ARunOfAnEarlierReleaseSaysItsPlainKernelNamesCoverTheWindow) {
    // tests/fixtures/results_v2: written with a warm-up by the release whose
    // kernel values under plain names covered the window.
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_earlier_release");
    fs::copy_file(std::string(CELLSIM_TEST_FIXTURES) + "/results_v2/warmup.db", dir + "/warmup.db");
    const auto report = run_cellsim({"report", dir + "/warmup.db", "--no-theory"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html_path = dir + "/warmup.html";
    const Page page = c.open(html_path);
    expect_rendered(page, read_file(html_path));
    EXPECT_NE(page.dom.find("<p class=\"warn\">note: run id 1 was written by an earlier cellsim (results version 2 "
                            "or older) with a warm-up of 1500 s"),
              std::string::npos);
    // Its plain subqueue figures are read as the window's.
    EXPECT_NE(page.dom.find("over the window, from the warm-up at 1500 s on:"), std::string::npos);
    c.screenshot(html_path, artefact("run-report-earlier-release.png"), 1280, 900);
}

TEST(ReportPage, AdmissionRegionPagesDrawEveryRegion) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_capacity");
    for (const char* test : {"tarq", "tarq-dual"}) {
        SCOPED_TRACE(test);
        const std::string html_path = dir + "/" + test + ".html";
        const auto made = run_cellsim({"capacity", "--test", test, "--max", "40", "--report", html_path});
        ASSERT_EQ(made.status, 0) << made.err;
        const Page page = c.open(html_path);
        expect_rendered(page, read_file(html_path));
        // One step line of 41 rows (0 .. 40 other-class calls), one power line.
        const auto boundary = items(figure(page.dom, "admission-region"), "boundary");
        ASSERT_EQ(boundary.size(), 1u);
        EXPECT_EQ(std::count(boundary[0].begin(), boundary[0].end(), 'L'),
                  80);  // step-after: across, then down, for each row after the first
        EXPECT_EQ(items(figure(page.dom, "largest-power"), "power").size(), 1u);
        const bool dual = std::string(test) == "tarq-dual";
        EXPECT_EQ(items(figure(page.dom, "region-by-distance"), "boundary").size(), dual ? 4u : 0u);
        EXPECT_EQ(items(figure(page.dom, "region-by-alpha"), "boundary").size(), dual ? 4u : 0u);
        if (dual) c.screenshot(html_path, artefact("capacity-tarq-dual.png"), 1280, 1400);
    }
}

}  // namespace

// A dimensioning's report: the target metric at each value the search ran,
// the target's value as a horizontal line, the root as a vertical rule over
// its interval shaded, and the theory's root, placed at the numbers
// `dimension --json` printed.
TEST(ReportPage, DimensioningDrawsTheTargetTheRootWithItsIntervalAndTheTheoryRoot) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_dimension");
    // The shipped load campaign at runs of 12000 s, to a coarse precision: one stage, a few seconds.
    const auto dim = run_cellsim({"dimension", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml", "--param",
                                  "load", "--target", "blocking probability<=0.02", "--precision", "1", "--set",
                                  "simulation.duration=12000", "--set", "simulation.warmup=4000", "--out",
                                  dir + "/dim.db", "-j", "2", "--quiet", "--json"});
    ASSERT_EQ(dim.status, 0) << dim.err;
    auto field = [&](const std::string& key) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(dim.out, m, std::regex("\"" + key + "\": ([-0-9.eE+]+)"))) << key << dim.out;
        return m.empty() ? NAN : std::stod(m[1]);
    };
    const double root = field("root"), low = field("low"), high = field("high"), theory = field("theory_root");
    const auto report = run_cellsim({"report", dir + "/dim.db"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html_path = dir + "/dim.html";
    const Page page = c.open(html_path);
    expect_rendered(page, read_file(html_path));

    const std::string name = "dimension-blocking-probability-0-02";
    const std::vector<std::string> names = figure_names(page.dom);
    ASSERT_NE(std::find(names.begin(), names.end(), name), names.end()) << ::testing::PrintToString(names);
    const std::string fig = figure(page.dom, name);
    EXPECT_EQ(items(fig, "points").size(), table_after(page.dom, name).size());
    EXPECT_GE(items(fig, "points").size(), 3u);
    EXPECT_EQ(items(fig, "intervals").size(), items(fig, "points").size());

    // The labels carry the numbers, to four digits.
    auto text_of = [&](const std::string& mark) {
        const auto v = items(fig, mark);
        EXPECT_EQ(v.size(), 1u) << mark << "\n" << fig;
        return v.empty() ? std::string() : v[0].substr(v[0].find('>') + 1);
    };
    auto four = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.4g", v);
        return std::string(b);
    };
    EXPECT_EQ(text_of("target_label"), "target &lt;= 0.02");
    EXPECT_EQ(text_of("root_label"), "root " + four(root) + " [" + four(low) + ", " + four(high) + "]");
    EXPECT_EQ(text_of("theory_root_label"), "theory " + four(theory));

    // Where they stand: the root's rule inside its shaded interval, at its
    // place along it, and the theory's rule at its place on the same scale.
    auto x_of = [&](const std::string& mark) {
        const auto v = items(fig, mark);
        std::smatch m;
        EXPECT_EQ(v.size(), 1u) << mark;
        if (v.empty() || !std::regex_search(v[0], m, std::regex("translate\\(([-0-9.]+),([-0-9.]+)\\)")))
            return std::pair<double, double>{NAN, NAN};
        return std::pair<double, double>{std::stod(m[1]), std::stod(m[2])};
    };
    const auto shaded = items(fig, "root_interval");
    ASSERT_EQ(shaded.size(), 1u) << fig;
    std::smatch rect;
    ASSERT_TRUE(std::regex_search(shaded[0], rect, std::regex("d=\"M([-0-9.]+),[-0-9.]+h([-0-9.]+)"))) << shaded[0];
    const double lo_px = std::stod(rect[1]), hi_px = lo_px + std::stod(rect[2]);
    const double root_px = x_of("root_rule").first, theory_px = x_of("theory_root").first;
    ASSERT_LT(lo_px, hi_px);
    EXPECT_NEAR((root_px - lo_px) / (hi_px - lo_px), (root - low) / (high - low), 0.02);
    EXPECT_NEAR((theory_px - lo_px) / (hi_px - lo_px), (theory - low) / (high - low), 0.02);
    // The target line is horizontal, across the plot.
    const auto target = items(fig, "target");
    ASSERT_EQ(target.size(), 1u);
    EXPECT_NE(target[0].find("x2=\"460\""), std::string::npos) << target[0];
    EXPECT_NE(page.dom.find("Dimensioning of load"), std::string::npos);
    EXPECT_NE(page.dom.find("fixed point"), std::string::npos);
    c.screenshot(html_path, artefact("dimension-report.png"), 1280, 1400);
}

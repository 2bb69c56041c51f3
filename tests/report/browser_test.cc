// The report pages in a real browser: headless Chromium opens them from
// disk (nothing may come from the network), every chart must render
// without a console message, and the marks in each chart's SVG must match
// the numbers: one point and one interval per parameter point, the theory
// line, one hexagon per cell and one per wrapped neighbour position.
// Screenshots go to artefacts/ in the build directory.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef CELLSIM_TEST_HAVE_PNG
#include <png.h>
#endif

#include "cellsim/results_db.h"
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

namespace {

// Every <polygon> of the replay's map whose class is `cls`: its attributes by name.
std::vector<std::map<std::string, std::string>> replay_polygons(const std::string& dom, const std::string& cls) {
    std::vector<std::map<std::string, std::string>> out;
    const std::regex tag("<polygon class=\"" + cls + "[^\"]*\"[^>]*>"), attribute("([a-z-]+)=\"([^\"]*)\"");
    for (std::sregex_iterator it(dom.begin(), dom.end(), tag), end; it != end; ++it) {
        const std::string t = (*it)[0].str();
        std::map<std::string, std::string> a;
        for (std::sregex_iterator i(t.begin(), t.end(), attribute), e; i != e; ++i) a[(*i)[1].str()] = (*i)[2].str();
        out.push_back(a);
    }
    return out;
}

#ifdef CELLSIM_TEST_HAVE_PNG
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const size_t i = 3 * (static_cast<size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Image read_png(const std::string& path) {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    Image out;
    if (!png_image_begin_read_from_file(&im, path.c_str())) return out;
    im.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(im));
    if (!png_image_finish_read(&im, nullptr, out.rgb.data(), 0, nullptr)) return out;
    out.width = static_cast<int>(im.width);
    out.height = static_cast<int>(im.height);
    return out;
}
#endif

// The replay of the default scenario's cells, from its per-cell series: it
// plays from the first sample to the last; the slider moved to a time
// shows that sample's calls in every cell (the database's numbers), the
// colours differing from another time's exactly where the calls do, in
// the DOM and on the screen; a cell clicked shows its counts; the toggle
// colours by the calls blocked since the sample before. The page also
// shows the run's batch-means intervals as `cellsim run` printed them.
TEST(ReportPage, ReplayPlaysTheCellsOverTimeAndShowsTheRunsBatchMeans) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_replay");
    const std::string db = dir + "/replay.db";
    const auto run = run_cellsim({"run", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--duration", "3000",
                                  "--warmup", "1000", "--cell-series", "--out", db, "--console", "none"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto report = run_cellsim({"report", db});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string html_path = dir + "/replay.html";

    // The database's per-cell series.
    cellsim::ResultsDb results(db);
    std::map<std::string, std::vector<double>> series;
    std::vector<double> times;
    for (const auto& v : results.read_vectors(results.list_runs().front().run_id, "net.queue")) {
        series[v.name] = v.values;
        times = v.times;
    }
    ASSERT_EQ(times.size(), 61u);  // 0, 50, ..., 3000
    auto value = [&](int cell, const char* what, size_t row) {
        const auto it = series.find("Cell " + std::to_string(cell) + "." + what);
        EXPECT_NE(it, series.end()) << cell << " " << what;
        return it == series.end() ? NAN : it->second.at(row);
    };
    auto calls = [&](int cell, size_t row) {
        return value(cell, "Class 0 Calls (calls)", row) + value(cell, "Other-Class Calls (calls)", row);
    };
    auto drops = [&](int cell, size_t row) {
        return value(cell, "New-Call Drops (calls)", row) + value(cell, "Handover Drops (calls)", row);
    };

    // Played from 0 to the end, every frame.
    const Page played = c.open(html_path + "#play");
    expect_rendered(played, read_file(html_path));
    EXPECT_EQ(attr(played.dom, "replay", "data-state"), "ended");
    EXPECT_EQ(attr(played.dom, "replay", "data-played-from"), "0");
    EXPECT_EQ(attr(played.dom, "replay", "data-played-frames"), "61");
    EXPECT_EQ(attr(played.dom, "replay", "data-time"), "3000");
    EXPECT_EQ(replay_polygons(played.dom, "replay-cell").size(), 16u);
    EXPECT_EQ(replay_polygons(played.dom, "replay-wrapped").size(), 18u);
    EXPECT_NE(played.dom.find("id=\"replay-warmup\""), std::string::npos) << "the warm-up is not marked";

    // Two times: one in the warm-up while the cells fill, one after.
    const size_t rows[2] = {12, 50};  // 600 s and 2500 s
    const std::vector<std::string> window = {"--hide-scrollbars", "--window-size=1280,900"};
    std::vector<std::map<std::string, std::string>> at[2];
    std::string shots[2];
    for (int k = 0; k < 2; ++k) {
        const std::string where = html_path + "#t=" + std::to_string(static_cast<int>(times[rows[k]])) + "&shot";
        const Page p = c.open(where, window);
        EXPECT_EQ(attr(p.dom, "replay", "data-time"), std::to_string(static_cast<int>(times[rows[k]])));
        EXPECT_EQ(attr(p.dom, "replay", "data-shot"), "ready");
        EXPECT_NE(p.dom.find(k == 0 ? "(in the warm-up)" : "sample 51 of 61"), std::string::npos);
        at[k] = replay_polygons(p.dom, "replay-cell");
        ASSERT_EQ(at[k].size(), 16u);
        for (const auto& poly : at[k]) {
            const int cell = std::stoi(poly.at("data-cell"));
            EXPECT_EQ(std::stod(poly.at("data-value")), calls(cell, rows[k])) << "cell " << cell;
        }
        shots[k] = artefact("replay-" + std::to_string(static_cast<int>(times[rows[k]])) + "s.png");
        c.screenshot(where, shots[k], 1280, 900);
    }
    int differ = 0;
#ifdef CELLSIM_TEST_HAVE_PNG
    const Image image[2] = {read_png(shots[0]), read_png(shots[1])};
    ASSERT_GT(image[0].width, 0);
    ASSERT_EQ(image[0].width, image[1].width);
#endif
    for (size_t i = 0; i < 16; ++i) {
        const int cell = std::stoi(at[0][i].at("data-cell"));
        const bool data_differ = calls(cell, rows[0]) != calls(cell, rows[1]);
        differ += data_differ;
        EXPECT_EQ(at[0][i].at("fill") != at[1][i].at("fill"), data_differ) << "cell " << cell;
#ifdef CELLSIM_TEST_HAVE_PNG
        // Below the cell's number, inside the hexagon.
        const int x = std::stoi(at[0][i].at("data-screen-x")), y = std::stoi(at[0][i].at("data-screen-y")) + 14;
        ASSERT_TRUE(x >= 0 && x < image[0].width && y >= 0 && y < image[0].height) << x << "," << y;
        EXPECT_EQ(image[0].at(x, y) != image[1].at(x, y), data_differ) << "cell " << cell << " at " << x << "," << y;
#endif
    }
    EXPECT_GE(differ, 8) << "the cells fill up between the two times";

    // A cell clicked: its counts at the slider's time.
    const Page clicked = c.open(html_path + "#t=2500&cell=5");
    EXPECT_EQ(attr(clicked.dom, "replay-cell", "data-cell"), "5");
    auto shown = [&](const std::string& what) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(clicked.dom, m, std::regex("data-what=\"" + what + "\">([0-9]+)<"))) << what;
        return m.empty() ? NAN : std::stod(m[1].str());
    };
    EXPECT_EQ(shown("class0"), value(5, "Class 0 Calls (calls)", 50));
    EXPECT_EQ(shown("other"), value(5, "Other-Class Calls (calls)", 50));
    EXPECT_EQ(shown("calls"), calls(5, 50));
    EXPECT_EQ(shown("newcall"), value(5, "New-Call Drops (calls)", 50));
    EXPECT_EQ(shown("handover"), value(5, "Handover Drops (calls)", 50));
    EXPECT_EQ(shown("handover-last"), value(5, "Handover Drops (calls)", 50) - value(5, "Handover Drops (calls)", 49));

    // By blocking: the drops of the last interval; over the whole run some.
    double blocked_somewhere = 0;
    for (size_t row : {size_t{40}, size_t{60}}) {
        const Page p = c.open(html_path + "#by=blocking&t=" + std::to_string(static_cast<int>(times[row])));
        for (const auto& poly : replay_polygons(p.dom, "replay-cell")) {
            const int cell = std::stoi(poly.at("data-cell"));
            EXPECT_EQ(std::stod(poly.at("data-value")), drops(cell, row) - drops(cell, row - 1)) << "cell " << cell;
        }
    }
    for (int cell = 0; cell < 16; ++cell) blocked_somewhere += drops(cell, 60);
    EXPECT_GT(blocked_somewhere, 0);

    // The batch-means lines, the same digits as the console's.
    std::vector<std::string> console;
    const std::regex line("batch means: [^\n]*");
    for (std::sregex_iterator it(run.err.begin(), run.err.end(), line), end; it != end; ++it)
        console.push_back((*it)[0].str());
    std::vector<std::string> page;
    const std::regex item("<li data-metric=\"[^\"]*\">(batch means: [^<]*)</li>");
    for (std::sregex_iterator it(played.dom.begin(), played.dom.end(), item), end; it != end; ++it)
        page.push_back((*it)[1].str());
    EXPECT_EQ(console.size(), 2u) << run.err;  // the two declared probabilities
    EXPECT_EQ(page, console);
}

// The largest grid: all 256 cells and the 66 wrapped positions, played
// to the end, each cell showing its calls at the last sample.
TEST(ReportPage, ReplayOfTheLargestGridPlaysEveryCell) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const std::string dir = cellsim_test::fresh_dir("report_replay_256");
    const std::string db = dir + "/grid16.db";
    const auto run = run_cellsim({"run", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--duration", "1800",
                                  "--warmup", "0", "--set", "net.queue.Network Grid Size=16", "--set",
                                  "net.source.number of cells=256", "--set",
                                  "net.source.Call Interarrival Time=exponential (0.0625)", "--cell-series", "--out",
                                  db, "--console", "none", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run_cellsim({"report", db, "--no-theory"}).status, 0);
    const std::string html_path = dir + "/grid16.html";
    const Page page = c.open(html_path + "#play");
    expect_rendered(page, read_file(html_path));
    EXPECT_EQ(attr(page.dom, "replay", "data-state"), "ended");
    EXPECT_EQ(attr(page.dom, "replay", "data-played-frames"), "37");  // 0, 50, ..., 1800
    cellsim::ResultsDb results(db);
    std::map<std::string, double> last;
    for (const auto& v : results.read_vectors(results.list_runs().front().run_id, "net.queue"))
        last[v.name] = v.values.back();
    const auto cells = replay_polygons(page.dom, "replay-cell");
    ASSERT_EQ(cells.size(), 256u);
    EXPECT_EQ(replay_polygons(page.dom, "replay-wrapped").size(), 66u);
    std::vector<bool> seen(256);
    for (const auto& poly : cells) {
        const int cell = std::stoi(poly.at("data-cell"));
        ASSERT_TRUE(cell >= 0 && cell < 256);
        seen[cell] = true;
        const std::string at = "Cell " + std::to_string(cell) + ".";
        EXPECT_EQ(std::stod(poly.at("data-value")),
                  last[at + "Class 0 Calls (calls)"] + last[at + "Other-Class Calls (calls)"])
            << "cell " << cell;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
    c.screenshot(html_path + "#shot", artefact("replay-grid16.png"), 1280, 900);
}

}  // namespace

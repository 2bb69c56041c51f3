// `report --figures DIR`: every chart of a page as SVG, PDF and PNG. On a
// short load campaign and a short run: one file of each format per chart
// of the page and nothing else; SVG that an XML parser accepts, with the
// page's axis titles and the same marks as the page drew in Chromium (one
// point per parameter point); a one-page PDF of the chart's size whose text
// is text, that pdflatex includes; a PNG of twice the chart's size that
// looks like Chromium's own drawing of the SVG; the same bytes from the
// same campaign. Skipped where Node.js or rsvg-convert is missing; the
// parts that need pdfinfo, pdftotext, pdflatex or Chromium skip without
// them. Screenshots go to artefacts/ in the build directory.
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chromium.h"
#include "report/figures.h"
#include "run_cellsim.h"

namespace {

namespace fs = std::filesystem;
using cellsim::report::figure_stems;
using cellsim::report::PageChart;
using cellsim_test::Chromium;
using cellsim_test::Outcome;
using cellsim_test::read_file;
using cellsim_test::run_cellsim;
using cellsim_test::run_program;

// The first executable `name` on PATH, "" when there is none.
std::string on_path(const std::string& name) {
    const char* p = std::getenv("PATH");
    std::string dirs = p ? p : "";
    for (size_t from = 0;;) {
        const size_t colon = dirs.find(':', from);
        const std::string dir = dirs.substr(from, colon == std::string::npos ? colon : colon - from);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
        if (colon == std::string::npos) return "";
        from = colon + 1;
    }
}

std::string tools_missing() {
    if (on_path("node").empty() && on_path("nodejs").empty()) return "Node.js (Debian: nodejs) is not installed";
    if (on_path("rsvg-convert").empty()) return "rsvg-convert (Debian: librsvg2-bin) is not installed";
    return "";
}

Chromium& browser() {
    static Chromium c;
    return c;
}

std::string artefact(const std::string& name) {
    fs::create_directories(CELLSIM_ARTEFACTS);
    return std::string(CELLSIM_ARTEFACTS) + "/" + name;
}

// The chart names of a page, in page order.
std::vector<std::string> page_chart_names(const std::string& html) {
    std::vector<std::string> names;
    const std::regex re("<figure id=\"chart-[0-9]+\" data-name=\"([^\"]*)\"");
    for (std::sregex_iterator it(html.begin(), html.end(), re), end; it != end; ++it) names.push_back((*it)[1].str());
    return names;
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A parsed document (XML, or HTML for a page's DOM) with XPath queries
// that ignore namespaces, so one query fits both.
class Doc {
public:
    static Doc xml(const std::string& text) {
        return Doc(xmlReadMemory(text.data(), (int)text.size(), "figure.svg", nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    }
    static Doc html(const std::string& text) {
        return Doc(htmlReadMemory(text.data(), (int)text.size(), "page.html", "utf-8",
                                  HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    }
    Doc(const Doc&) = delete;
    Doc(Doc&& o) noexcept : doc_(o.doc_) { o.doc_ = nullptr; }
    ~Doc() {
        if (doc_) xmlFreeDoc(doc_);
    }
    bool ok() const { return doc_ != nullptr; }

    // The string value of every node the expression selects.
    std::vector<std::string> texts(const std::string& xpath) const {
        std::vector<std::string> out;
        for (xmlNodePtr n : nodes(xpath)) {
            xmlChar* c = xmlNodeGetContent(n);
            out.emplace_back(c ? (const char*)c : "");
            xmlFree(c);
        }
        return out;
    }
    std::vector<xmlNodePtr> nodes(const std::string& xpath) const {
        std::vector<xmlNodePtr> out;
        if (!doc_) return out;
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc_);
        xmlXPathObjectPtr r = xmlXPathEvalExpression((const xmlChar*)xpath.c_str(), ctx);
        if (r && r->nodesetval)
            for (int i = 0; i < r->nodesetval->nodeNr; ++i) out.push_back(r->nodesetval->nodeTab[i]);
        xmlXPathFreeObject(r);
        xmlXPathFreeContext(ctx);
        return out;
    }

private:
    explicit Doc(xmlDocPtr d) : doc_(d) {}
    xmlDocPtr doc_;
};

// Under `root` (an XPath): the items of every named mark (the elements in
// each <g class="mark-TYPE role-mark NAME">), by name, and the axis titles.
struct Marks {
    std::map<std::string, size_t> items;
    std::vector<std::string> axis_titles;
    std::string title;
};
Marks marks_of(const Doc& d, const std::string& root) {
    Marks m;
    const std::string mark = root + "//*[local-name()='g'][contains(concat(' ', @class, ' '), ' role-mark ')]";
    for (xmlNodePtr g : d.nodes(mark)) {
        xmlChar* c = xmlGetProp(g, (const xmlChar*)"class");
        std::string cls = c ? (const char*)c : "";
        xmlFree(c);
        const std::string name = cls.substr(cls.find_last_of(' ') + 1);
        if (name == "role-mark") continue;  // an unnamed mark (an axis's or legend's own)
        size_t n = 0;
        for (xmlNodePtr k = g->children; k; k = k->next) n += k->type == XML_ELEMENT_NODE;
        m.items[name] += n;
    }
    m.axis_titles = d.texts(root +
                            "//*[local-name()='g'][contains(@class, 'role-axis-title')]//*[local-name()='text']");
    const auto t = d.texts(root + "//*[local-name()='g'][contains(@class, 'role-title-text')]//*[local-name()='text']");
    m.title = t.empty() ? "" : t.front();
    return m;
}

// The SVG's size in CSS pixels, from its root element.
std::pair<int, int> svg_size(const Doc& svg) {
    const auto w = svg.texts("/*[local-name()='svg']/@width"), h = svg.texts("/*[local-name()='svg']/@height");
    if (w.empty() || h.empty()) return {0, 0};
    return {std::atoi(w[0].c_str()), std::atoi(h[0].c_str())};
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes per pixel, row by row
    int at(int x, int y, int c) const { return rgb[(size_t(y) * width + x) * 3 + c]; }
};
Image read_png(const std::string& path) {
    Image img;
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&p, path.c_str())) return img;
    p.format = PNG_FORMAT_RGB;
    img.rgb.resize(PNG_IMAGE_SIZE(p));
    if (!png_image_finish_read(&p, nullptr, img.rgb.data(), 0, nullptr)) return {};
    img.width = (int)p.width;
    img.height = (int)p.height;
    return img;
}

// Pixels that are not the white background.
size_t inked(const Image& img) {
    size_t n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) n += img.at(x, y, 0) + img.at(x, y, 1) + img.at(x, y, 2) < 3 * 235;
    return n;
}

// pdflatex compiles a paper that includes `pdf`, and the paper holds the
// figure's `title` as text. Returns what is missing for the check, if anything.
std::string latex_includes(const std::string& pdf, const std::string& title) {
    const std::string pdflatex = on_path("pdflatex");
    if (pdflatex.empty()) return "pdflatex (Debian: texlive-latex-base) is not installed";
    const std::string tex = pdf.substr(0, pdf.rfind('/')) + "/../paper";
    fs::create_directories(tex);
    fs::copy_file(pdf, tex + "/blocking.pdf", fs::copy_options::overwrite_existing);
    std::ofstream(tex + "/paper.tex") << "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
                                         "\\begin{figure}\\centering\n"
                                         "\\includegraphics[width=0.8\\linewidth]{blocking.pdf}\n"
                                         "\\caption{Blocking against the load.}\\end{figure}\n\\end{document}\n";
    // TeX's caches and logs stay in the scratch directory.
    cellsim_test::RunSpec spec = cellsim_test::in_dir(tex);
    spec.timeout_s = 120;
    const Outcome o = run_program("/usr/bin/env",
                                  {"HOME=" + tex, "TEXMFVAR=" + tex + "/texmf-var", pdflatex,
                                   "-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape", "paper.tex"},
                                  spec);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("Output written on paper.pdf (1 page"), std::string::npos) << o.out;
    EXPECT_NE(read_file(tex + "/paper.log").find("<blocking.pdf"), std::string::npos);  // the figure went in
    if (!on_path("pdftotext").empty()) {
        const Outcome text = run_program(on_path("pdftotext"), {tex + "/paper.pdf", "-"});
        EXPECT_NE(text.out.find(title), std::string::npos) << text.out;  // the chart's own text, in the paper
    }
    return "";
}

// ---------------------------------------------------------------------------

TEST(FigureStems, NamesBecomeSafeDistinctFileNames) {
    struct Case {
        std::vector<std::string> names, stems;
    };
    const std::vector<Case> cases = {
        {{"blocking-probability"}, {"blocking-probability"}},
        {{"../../etc/passwd"}, {"etc-passwd"}},                   // no way out of the directory
        {{"-o x.pdf", "--format=ps"}, {"o-x-pdf", "format-ps"}},  // never an option to a program
        {{"$(rm -rf ~); `id` | x > y"}, {"rm-rf-id-x-y"}},
        {{"", "...", "\xc3\xa9"}, {"chart", "chart-2", "chart-3"}},
        {{"a b", "a-b", "a_b", "A-B"}, {"a-b", "a-b-2", "a_b", "A-B-3"}},  // the same file where case is ignored
        {{std::string(300, 'x')}, {std::string(100, 'x')}},
        {{std::string(99, 'x') + "-y"}, {std::string(99, 'x')}},  // no '-' left at the end of a shortened name
    };
    for (const Case& c : cases) {
        std::vector<PageChart> charts;
        for (const std::string& n : c.names) charts.push_back({"", n, "{}"});
        EXPECT_EQ(figure_stems(charts), c.stems) << c.names.front();
    }
}

// A short load campaign (5 loads x 2 replications) and its page with
// figures, made once; a second copy of the figures from the same database.
class CampaignFigures : public testing::Test {
protected:
    static void SetUpTestSuite() {
        why_skipped = tools_missing();
        if (!why_skipped.empty()) return;
        // ctest runs each test in a process of its own, side by side.
        dir = cellsim_test::fresh_dir("report_figures_" + std::to_string(getpid()));
        const Outcome sweep = run_cellsim({"sweep", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq-load.toml",
                                           "--reps", "2", "--set", "simulation.duration=900", "--set",
                                           "simulation.warmup=0", "--out", dir + "/load.db", "--quiet"});
        ASSERT_EQ(sweep.status, 0) << sweep.err;
        report = run_cellsim({"report", dir + "/load.db", "--figures", dir + "/figures"});
        names = page_chart_names(read_file(dir + "/load.html"));
    }
    void SetUp() override {
        if (!why_skipped.empty()) GTEST_SKIP() << "report --figures cannot run here: " << why_skipped;
        ASSERT_EQ(report.status, 0) << report.err;
        ASSERT_FALSE(names.empty());
    }
    static std::string figure(const std::string& stem, const std::string& ext) {
        return dir + "/figures/" + stem + "." + ext;
    }
    static inline std::string why_skipped, dir;
    static inline Outcome report;
    static inline std::vector<std::string> names;
};

TEST_F(CampaignFigures, EveryChartInEachFormatAsWellFormedSvgWithItsAxisTitlesAndOneMarkPerPoint) {
    std::set<std::string> expected;
    for (const std::string& n : names)
        for (const char* ext : {"svg", "pdf", "png"}) expected.insert(n + "." + ext);
    EXPECT_EQ(files_in(dir + "/figures"), expected);
    EXPECT_NE(report.err.find("report: wrote " + std::to_string(names.size()) + " charts in " + dir + "/figures"),
              std::string::npos)
        << report.err;
    EXPECT_NE(std::find(names.begin(), names.end(), "blocking-probability"), names.end());
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const std::string text = read_file(figure(n, "svg"));
        const Doc svg = Doc::xml(text);
        ASSERT_TRUE(svg.ok()) << "not well-formed XML";
        EXPECT_EQ(
            text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
        const auto [w, h] = svg_size(svg);
        EXPECT_GT(w, 200);
        EXPECT_GT(h, 150);
        const Marks m = marks_of(svg, "");
        EXPECT_FALSE(m.title.empty());
        if (n == "occupancy-series") continue;  // the sampled series against time
        // Against the load: an x and a y title, each named in the chart's spec.
        ASSERT_EQ(m.axis_titles.size(), 2u);
        const std::string html = read_file(dir + "/load.html");
        for (const std::string& t : m.axis_titles) {
            EXPECT_FALSE(t.empty());
            EXPECT_NE(html.find("\"title\": \"" + t + "\""), std::string::npos) << t;
        }
        EXPECT_EQ(m.items.at("points"), 5u);  // one mark per load
        EXPECT_EQ(m.items.at("intervals"), 5u);
    }
    const Marks blocking = marks_of(Doc::xml(read_file(figure("blocking-probability", "svg"))), "");
    EXPECT_EQ(blocking.items.at("theory"), 1u);  // the theory line through the loads
}

TEST_F(CampaignFigures, SvgDrawsWhatThePageDraws) {
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    const cellsim_test::Page page = c.open(dir + "/load.html");
    const Doc dom = Doc::html(page.dom);
    ASSERT_TRUE(dom.ok());
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const Marks shown = marks_of(dom, "//figure[@data-name='" + n + "']");
        const Marks drawn = marks_of(Doc::xml(read_file(figure(n, "svg"))), "");
        ASSERT_FALSE(shown.items.empty()) << "the page drew no marks";
        EXPECT_EQ(drawn.items, shown.items);
        EXPECT_EQ(drawn.axis_titles, shown.axis_titles);
        EXPECT_EQ(drawn.title, shown.title);
    }
}

TEST_F(CampaignFigures, PdfIsOnePageOfTheChartsSizeWithItsTextAsTextThatLatexIncludes) {
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const std::string pdf = read_file(figure(n, "pdf"));
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
        // No clock in the file: the creation date is the epoch without SOURCE_DATE_EPOCH.
        EXPECT_NE(pdf.find("/CreationDate (19700101000000+00'00)"), std::string::npos);
    }
    const std::string latex = latex_includes(
        figure("blocking-probability", "pdf"),
        marks_of(Doc::xml(read_file(figure("blocking-probability", "svg"))), "").title);
    if (on_path("pdfinfo").empty() || on_path("pdftotext").empty())
        GTEST_SKIP() << "pdfinfo and pdftotext (Debian: poppler-utils) are not installed";
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const Outcome info = run_program(on_path("pdfinfo"), {figure(n, "pdf")});
        ASSERT_EQ(info.status, 0) << info.err;
        EXPECT_NE(info.out.find("Pages:           1\n"), std::string::npos) << info.out;
        // 96 pixels to the inch, 72 points: a point is 4/3 of a pixel.
        const auto [w, h] = svg_size(Doc::xml(read_file(figure(n, "svg"))));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info.out, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts")));
        EXPECT_NEAR(std::stod(m[1].str()), w * 0.75, 0.01);
        EXPECT_NEAR(std::stod(m[2].str()), h * 0.75, 0.01);
        const Outcome text = run_program(on_path("pdftotext"), {figure(n, "pdf"), "-"});
        ASSERT_EQ(text.status, 0) << text.err;
        const Marks marks = marks_of(Doc::xml(read_file(figure(n, "svg"))), "");
        EXPECT_NE(text.out.find(marks.title), std::string::npos) << text.out;
        for (const std::string& t : marks.axis_titles) EXPECT_NE(text.out.find(t), std::string::npos) << t;
    }
    if (!latex.empty()) GTEST_SKIP() << latex;
}

TEST_F(CampaignFigures, SameCampaignSameBytes) {
    const Outcome again = run_cellsim(
        {"report", dir + "/load.db", "--out", dir + "/again.html", "--figures", dir + "/again"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(files_in(dir + "/again"), files_in(dir + "/figures"));
    for (const std::string& f : files_in(dir + "/figures")) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(read_file(dir + "/again/" + f) == read_file(dir + "/figures/" + f));
    }
    // A date fixed by the user is the PDF's creation date (2023-11-14 22:13:20 UTC).
    const Outcome dated = run_program(
        "/usr/bin/env", {"SOURCE_DATE_EPOCH=1700000000", CELLSIM_EXE, "report", dir + "/load.db", "--no-theory",
                         "--out", dir + "/dated.html", "--figures", dir + "/dated"});
    ASSERT_EQ(dated.status, 0) << dated.err;
    EXPECT_NE(read_file(dir + "/dated/blocking-probability.pdf").find("/CreationDate (20231114221320+00'00)"),
              std::string::npos);
}

TEST_F(CampaignFigures, PngIsTwiceTheChartsSizeAndLooksLikeChromiumsDrawingOfTheSvg) {
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        const Image png = read_png(figure(n, "png"));
        const auto [w, h] = svg_size(Doc::xml(read_file(figure(n, "svg"))));
        EXPECT_EQ(png.width, 2 * w);
        EXPECT_EQ(png.height, 2 * h);
        const size_t ink = inked(png);
        EXPECT_GT(ink, size_t(png.width) * png.height / 100) << "next to blank";
        EXPECT_LT(ink, size_t(png.width) * png.height / 2) << "no white background";
    }
    Chromium& c = browser();
    if (!c.available()) GTEST_SKIP() << "headless Chromium cannot start: " << c.why();
    for (const std::string& n : std::vector<std::string>{"blocking-probability", names.back()}) {
        SCOPED_TRACE(n);
        const auto [w, h] = svg_size(Doc::xml(read_file(figure(n, "svg"))));
        const std::string page = dir + "/figures-" + n + ".html";
        // The SVG inline, its text in the font rsvg-convert draws sans-serif with (Debian's fontconfig:
        // DejaVu Sans; Chromium's own sans-serif is another).
        std::ofstream(page) << "<!DOCTYPE html><html><head><style>body { margin: 0 } svg { display: block } "
                               "text { font-family: 'DejaVu Sans' !important }</style></head><body>"
                            << read_file(figure(n, "svg")) << "</body></html>\n";
        const std::string shot = artefact("figure-" + n + "-chromium.png");
        c.screenshot(page, shot, w, h, 2);
        fs::copy_file(figure(n, "png"), artefact("figure-" + n + ".png"), fs::copy_options::overwrite_existing);
        const Image mine = read_png(figure(n, "png")), theirs = read_png(shot);
        ASSERT_EQ(theirs.width, mine.width);
        ASSERT_EQ(theirs.height, mine.height);
        // Glyphs and edges are smoothed a little differently; the drawing is the same: the mean difference
        // is small and few pixels differ much.
        double sum = 0;
        size_t far = 0;
        for (int y = 0; y < mine.height; ++y)
            for (int x = 0; x < mine.width; ++x) {
                int d = 0;
                for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(mine.at(x, y, k) - theirs.at(x, y, k)));
                sum += d;
                far += d > 96;
            }
        const double pixels = double(mine.width) * mine.height;
        EXPECT_LT(sum / pixels, 2.0);
        EXPECT_LT(far / pixels, 0.005);
        const double ink_ratio = double(inked(mine)) / double(std::max<size_t>(1, inked(theirs)));
        EXPECT_NEAR(ink_ratio, 1.0, 0.05);
    }
}

// A run's page: its grid maps and series, every chart in each format, the
// map with one hexagon per cell.
TEST(RunFigures, EveryChartOfARunPageIsDrawn) {
    if (const std::string why = tools_missing(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = cellsim_test::fresh_dir("report_run_figures");
    const Outcome run = run_cellsim({"run", std::string(CELLSIM_SOURCE_DIR) + "/scenarios/tarq.toml", "--duration",
                                     "6000", "--console", "none", "--quiet", "--out", dir + "/run.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Outcome report = run_cellsim({"report", dir + "/run.db", "--figures", dir + "/new/figures/"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::vector<std::string> names = page_chart_names(read_file(dir + "/run.html"));
    ASSERT_FALSE(names.empty());
    std::set<std::string> expected;
    for (const std::string& n : names)
        for (const char* ext : {"svg", "pdf", "png"}) expected.insert(n + "." + ext);
    EXPECT_EQ(files_in(dir + "/new/figures"), expected);
    const Marks map = marks_of(Doc::xml(read_file(dir + "/new/figures/Mean-occupancy-per-cell.svg")), "");
    EXPECT_EQ(map.items.at("cells"), 16u);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(Doc::xml(read_file(dir + "/new/figures/" + n + ".svg")).ok());
        EXPECT_GT(inked(read_png(dir + "/new/figures/" + n + ".png")), 1000u);
    }
}

}  // namespace

// A symbolic link planted where the last figure would go: refused before
// any figure is written, and what it leads to is left as it was.
TEST(RunFigures, ALinkWhereAFigureGoesLeavesTheDirectoryAsItWas) {
    if (const std::string why = tools_missing(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = cellsim_test::fresh_dir("report_planted_link");
    const Outcome run = run_cellsim({"run", std::string(CELLSIM_TEST_FIXTURES) + "/tarq_tiny.toml", "--console", "none",
                                     "--quiet", "--out", dir + "/run.db"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = [&] {
        const Outcome page = run_cellsim({"report", dir + "/run.db", "--no-theory"});
        EXPECT_EQ(page.status, 0) << page.err;
        return page_chart_names(read_file(dir + "/run.html"));
    }();
    ASSERT_GE(names.size(), 2u);
    fs::create_directory(dir + "/figs");
    std::ofstream(dir + "/target.png") << "keep\n";
    const std::string last = names.back() + ".png";
    fs::create_symlink("../target.png", dir + "/figs/" + last);
    const Outcome report = run_cellsim({"report", dir + "/run.db", "--no-theory", "--figures", dir + "/figs"});
    EXPECT_EQ(report.status, 2);
    EXPECT_NE(report.err.find("--figures " + dir + "/figs/" + last + ": is a symbolic link"), std::string::npos)
        << report.err;
    EXPECT_EQ(files_in(dir + "/figs"), std::set<std::string>{last});
    EXPECT_EQ(read_file(dir + "/target.png"), "keep\n");
}

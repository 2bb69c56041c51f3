// cellsim report DB [--out FILE] [--run N] [--x PARAM] [--group PARAM]
// [--metric NAME]... [--log-y] [--level P] [--figures DIR]: one
// self-contained HTML page of a campaign (metrics against the varied
// parameters, with confidence intervals and the loss-formula curve) or of
// a single run (scalars, the hexagonal grid map, statistics). Opens
// offline: the charting library is inlined. --figures also writes every
// chart of the page as SVG, PDF and PNG files (report/figures.h).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include <fmt/core.h>

#include "campaign/campaign_db.h"
#include "campaign/campaign_table.h"
#include "cellsim/model_library.h"
#include "common/count_text.h"
#include "output_file.h"
#include "report/campaign_report.h"
#include "campaign_input.h"
#include "report/figures.h"
#include "report/vega_bundle.h"
#include "number_checks.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {

struct {
    std::string db;
    std::string out;
    int64_t run = 0;
    bool no_theory = false;
    std::string figures;
    std::string x, group;
    std::vector<std::string> metrics;
    bool log_y = false;
    double level = 0.95;
} opt;
const CLI::Option* level_option = nullptr;  // given or not: a run's page refuses it either way

void setup(CLI::App& app) {
    app.add_option("DB", opt.db, "campaign or single-run results database")->required();
    app.add_option("--out", opt.out,
                   "the page to write, a regular file or a new path ('-': standard output; default: DB with .html "
                   "instead of .db)");
    app.add_option("--run", opt.run, "report this run (its run number) of a campaign instead")
        ->check(at_least(0, "(a run number)"));
    app.add_flag("--no-theory", opt.no_theory, "leave out the loss-formula curve (it takes a few seconds)");
    app.add_option(
           "--x", opt.x,
           "campaign page: the parameter along x (its path or last part; default: the first numeric one that varies)")
        ->type_name("PARAM");
    app.add_option("--group", opt.group,
                   "campaign page: the parameter that tells the lines apart (default: the others)")
        ->type_name("PARAM");
    app.add_option("--metric", opt.metrics,
                   "campaign page: chart this metric (NAME or MODULE:NAME; any scalar, whole-run ones too); repeatable")
        ->type_name("NAME")
        ->allow_extra_args(false);
    app.add_flag("--log-y", opt.log_y, "campaign page: a log y axis");
    add_level_option(app, opt.level);
    level_option = app.get_option("--level");
    app.add_option("--figures", opt.figures,
                   "also write every chart of the page into DIR as NAME.svg, NAME.pdf and NAME.png, for a paper "
                   "(a directory or a new path; needs node and rsvg-convert, Debian's nodejs and librsvg2-bin)")
        ->type_name("DIR");
    app.footer(std::string(exit_status_help) +
               "With --figures the page is written first: a missing node or rsvg-convert, or a chart that cannot be "
               "drawn, gives status 1 after it.\n");
}

// A dot counts as the start of an extension when it stands after the last slash: "results/a.db"
// gives "results/a.html", while "out.d/a" has its dot in the directory and gives "out.d/a.html".
std::string default_page(const std::string& db) {
    const size_t slash = db.find_last_of('/');
    const size_t dot = db.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return db.substr(0, dot) + ".html";
    return db + ".html";
}

// Each chart as DIR/STEM.svg, .pdf and .png. The tools are looked for,
// every file is made and every path checked before any is written, so a
// missing tool, a chart that cannot be drawn or a link planted in DIR
// leaves DIR as it was.
void write_figures(const std::vector<report::PageChart>& charts) {
    const report::FigureTools tools = report::find_figure_tools();
    const std::vector<std::string> stems = report::figure_stems(charts);
    const std::vector<std::string> svgs = report::render_svgs(tools, charts, report::vega_script());
    std::vector<std::pair<std::string, std::string>> files;  // path, content
    const std::string dir = opt.figures.back() == '/' ? opt.figures : opt.figures + "/";
    for (size_t i = 0; i < charts.size(); ++i) {
        const std::string path = dir + stems[i];
        files.emplace_back(path + ".svg", svgs[i]);
        files.emplace_back(path + ".pdf", report::convert_svg(tools, svgs[i], report::FigureFormat::Pdf));
        files.emplace_back(path + ".png", report::convert_svg(tools, svgs[i], report::FigureFormat::Png));
    }
    for (const auto& file : files) check_output_path(file.first, "--figures");
    for (const auto& [path, content] : files) write_output_file(path, content, "--figures");
    fmt::print(stderr, "report: wrote {} in {} (SVG, PDF and PNG)\n", counted((long long)charts.size(), "chart"),
               opt.figures);
}

int run() {
    if (!std::ifstream(opt.db)) throw UsageError(fmt::format("{}: no such results database", opt.db));
    const std::string out = opt.out.empty() ? default_page(opt.db) : opt.out;
    std::error_code ec;
    if (out == opt.db || std::filesystem::equivalent(out, opt.db, ec))
        throw UsageError(fmt::format("--out: {} is the results database itself", out));
    const std::string what = opt.out.empty() ? "the page" : "--out";
    check_output_path(out, what);
    if (!opt.figures.empty()) make_output_dir(opt.figures, "--figures");
    create_output_dir(out);
    report::ReportOptions options;
    options.plugin_dir = plugin_search_path().front();  // the shipped admission tests
    options.theory = !opt.no_theory;
    std::vector<report::PageChart> charts;
    if (!opt.figures.empty()) options.charts = &charts;
    options.x = opt.x;
    options.group = opt.group;
    options.metrics = opt.metrics;
    options.log_y = opt.log_y;
    options.level = opt.level;
    const char* campaign_choice = !opt.x.empty()                              ? "--x"
                                  : !opt.group.empty()                        ? "--group"
                                  : !opt.metrics.empty()                      ? "--metric"
                                  : opt.log_y                                 ? "--log-y"
                                  : level_option && level_option->count() > 0 ? "--level"
                                                                              : nullptr;

    std::string html;
    try {
        // Which page, and the run of a run's page: the runs are read again
        // by the page, so they are not kept here.
        int64_t run_count = 0, first_run_id = 0;
        std::optional<int64_t> chosen_run_id;
        bool first_is_campaign_run = false;
        {
            const campaign::CampaignView view(opt.db);
            const auto& runs = view.runs();
            run_count = static_cast<int64_t>(runs.size());
            if (!runs.empty()) {
                first_run_id = runs.front().run_id;
                first_is_campaign_run = runs.front().replication >= 0;
            }
            for (const auto& r : runs)
                if (opt.run > 0 && r.run_number == opt.run) chosen_run_id = r.run_id;
        }
        if (run_count == 0) throw UsageError(fmt::format("{}: no runs to report", opt.db));
        const bool single_run = run_count == 1 && !first_is_campaign_run;
        // A run's page judges its probabilities as `results` does: one whose
        // events exceed its trials is refused, not drawn as NaN.
        if (opt.run > 0 || single_run) campaign::point_metrics(campaign::load_campaign_table(opt.db));
        const bool run_page = opt.run > 0 || single_run;
        if (run_page && campaign_choice)
            throw UsageError(
                fmt::format("{}: a choice of a campaign's page; a run's page has no metric charts to "
                            "choose from",
                            campaign_choice));
        if (opt.run > 0) {
            if (!chosen_run_id) throw UsageError(fmt::format("--run: {} has no run number {}", opt.db, opt.run));
            html = report::run_report(opt.db, *chosen_run_id, options);
        } else if (single_run) {
            html = report::run_report(opt.db, first_run_id, options);
        } else {
            html = report::campaign_report(opt.db, options);
        }
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
    write_output_file(out, html, what);
    fmt::print(stderr, "report: wrote {}\n", out == "-" ? "the page on standard output" : out);
    if (!opt.figures.empty()) write_figures(charts);
    return exit_ok;
}

const Registrar reg{{"report", "An HTML page of a campaign's or a run's results, with charts", setup, run}};

}  // namespace
}  // namespace cellsim::cli

// cellsim export CAMPAIGN.db: the campaign as a tidy long table in CSV or
// JSON, one row per run and metric (or per point and metric with --points).
#include <iostream>

#include <fmt/core.h>

#include "campaign/earlier_names.h"
#include "campaign/export_table.h"
#include "campaign_input.h"
#include "output_file.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {

struct {
    CampaignQuery query;
    std::string format = "csv";
    bool points = false;
    bool wide = false;
    bool provenance = false;
    std::string output;
    double level = 0.95;
    bool vectors = false;
} opt;

void setup(CLI::App& app) {
    app.add_option("CAMPAIGN", opt.query.db, "campaign (or single-run) results database")->required();
    app.add_option("--format", opt.format, "csv or json")->check(CLI::IsMember({"csv", "json"}));
    app.add_flag("--points", opt.points, "one row per parameter point and metric: n, mean, stddev, ci_lo, ci_hi");
    app.add_flag("--wide", opt.wide, "one row per run (per point with --points), parameters and metrics as columns");
    app.add_flag("--provenance", opt.provenance,
                 "the runs' provenance instead: run, name, value (version, source revision, scenario and its "
                 "hash, library files and hashes)");
    add_metric_options(app, opt.query);
    app.add_option("--where", opt.query.where, "export only the points where PATH has VALUE; repeatable")
        ->type_name("PATH=VALUE")
        ->allow_extra_args(false);
    add_level_option(app, opt.level);
    app.add_flag("--vectors", opt.vectors,
                 "the runs' vectors (sampled series, batch means), one row per sample: run, parameters, "
                 "replication, seed, module, vector, time, value");
    app.add_option("-o,--output", opt.output, "write to FILE (a regular file or a new path) instead of standard output")
        ->type_name("FILE");
    app.footer(exit_status_help);
}

int run() {
    campaign::ExportOptions eo;
    eo.format = opt.format == "json" ? campaign::ExportFormat::Json : campaign::ExportFormat::Csv;
    eo.points = opt.points;
    eo.wide = opt.wide;
    eo.provenance = opt.provenance;
    eo.metrics = opt.query.metrics;
    eo.level = opt.level;
    if (opt.vectors) eo.vectors_db = opt.query.db;
    if (!opt.output.empty()) check_output_path(opt.output, "-o");
    CampaignInput in = load_campaign_input(opt.query);
    eo.where = in.where;
    const campaign::CampaignTable& t = in.table;
    // Standard output holds the table alone: notes go to standard error.
    if (std::string note = campaign::scenario_split_note(t); !note.empty())
        fmt::print(stderr, "export: note: {}\n", note);
    if (const std::string note = campaign::earlier_window_note(t.runs); !note.empty())
        fmt::print(stderr, "export: note: {}\n", note);
    if (opt.output.empty()) {
        campaign::export_table(std::cout, t, eo);
        std::cout.flush();
        return std::cout ? exit_ok : exit_failed;
    }
    OutputFile out(opt.output, "-o");
    campaign::export_table(out.stream(), t, eo);
    out.commit();
    return exit_ok;
}

const Registrar reg{{"export", "Write a campaign's results as a tidy CSV or JSON table", setup, run}};

}  // namespace
}  // namespace cellsim::cli

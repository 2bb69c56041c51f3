// cellsim find-model NAME [SCENARIO]: where a model file (data file,
// packet format, plug-in) is found in a scenario's model directories.
// Prints the path on standard output (for scripts: $(cellsim find-model x));
// not found: exit status 1 and every place looked, on standard error.
#include <cstdio>

#include <fmt/core.h>

#include "cellsim/model_library.h"
#include "cellsim/simulation.h"
#include "scenario_locator.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {

struct {
    std::string name;
    std::string scenario;
    std::vector<std::string> sets;
} opt;

void setup(CLI::App& app) {
    app.add_option("NAME", opt.name, "file name, packet format name or plug-in (deliverable) name")->required();
    app.add_option("SCENARIO", opt.scenario,
                   "scenario whose model directories are searched (default: the shipped one)");
    app.add_option("--set", opt.sets, "override a scenario value first (e.g. simulation.model_dirs=a,b)")
        ->type_name("PATH=VALUE")
        ->allow_extra_args(false);
    app.footer(exit_status_help);
}

int run() {
    Scenario sc = load_with_overrides(opt.scenario, opt.sets);
    // Each kind of file is looked for by the lookup the run itself uses, so
    // what is shown is what a run would read: a packet format among the
    // scenario's formats (its own tables, then the format files the loader
    // found in the model directories), the name as a data file as the
    // models' data-file reads look for it (the model directories, then the
    // current directory), a plug-in where the kernel loads plug-ins.
    for (const PacketFormat& f : sc.formats)
        if (f.name == opt.name) {
            if (f.pos.file.ends_with(".pkformat.toml")) fmt::print("{}\n", f.pos.file);
            else fmt::print("{}:{}:{}: [packet_formats.{}]\n", sc.path, f.pos.line, f.pos.column, f.name);
            return exit_ok;
        }
    std::vector<std::string> looked;
    if (auto found = find_model_file(opt.name, sc.sim.model_dirs, &looked)) {
        fmt::print("{}\n", *found);
        return exit_ok;
    }
    if (opt.name.find('/') == std::string::npos)
        if (auto found = find_model_library(opt.name, model_search_path(sc), &looked)) {
            fmt::print("{}\n", *found);
            return exit_ok;
        }
    fmt::print(stderr, "cellsim find-model: '{}' not found; looked at:\n", opt.name);
    for (const auto& l : looked) fmt::print(stderr, "  {}\n", l);
    return exit_failed;
}

const Registrar reg{{"find-model", "Show where a model file, packet format or plug-in is found", setup, run}};

}  // namespace
}  // namespace cellsim::cli

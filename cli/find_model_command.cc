// cellsim find-model NAME [SCENARIO]: where a model file (data file,
// packet format, plug-in) is found in a scenario's model directories.
// Prints the path on standard output (for scripts: $(cellsim find-model x));
// not found: exit status 1 and every place looked, on standard error.
#include <cstdio>

#include <fmt/core.h>

#include "cellsim/install_layout.h"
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
    // A format the scenario defines itself shadows any file of that name.
    for (const PacketFormat& f : sc.formats)
        if (f.name == opt.name && !f.pos.file.ends_with(".pkformat.toml")) {
            fmt::print("{}:{}:{}: [packet_formats.{}]\n", sc.path, f.pos.line, f.pos.column, f.name);
            return exit_ok;
        }
    // The name as given, then as a packet format, each where a run reads
    // such files (the model directories, then the current directory; a
    // format also the shipped scenarios' directory);
    // then as a plug-in, where the kernel loads plug-ins.
    struct Candidate {
        std::string file;
        std::vector<std::string> dirs;
    };
    std::vector<Candidate> candidates{{opt.name, sc.sim.model_dirs}};
    if (opt.name.find('/') == std::string::npos) {
        // A format the scenario's directories lack comes from the shipped ones.
        std::vector<std::string> format_dirs = sc.sim.model_dirs;
        format_dirs.push_back(shipped_scenario_dir());
        candidates.push_back({opt.name + ".pkformat.toml", format_dirs});
        candidates.push_back({plugin_file_name(opt.name), model_search_path(sc)});
    }
    std::vector<std::string> looked;
    for (const Candidate& c : candidates) {
        if (auto found = find_model_file(c.file, c.dirs, &looked)) {
            fmt::print("{}\n", *found);
            return exit_ok;
        }
    }
    fmt::print(stderr, "cellsim find-model: '{}' not found; looked at:\n", opt.name);
    for (const auto& l : looked) fmt::print(stderr, "  {}\n", l);
    return exit_failed;
}

const Registrar reg{{"find-model", "Show where a model file, packet format or plug-in is found", setup, run}};

}  // namespace
}  // namespace cellsim::cli

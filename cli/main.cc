// The cellsim command: a CLI11 application whose subcommands register
// themselves (subcommand.h). This file only dispatches and maps failures to
// exit statuses; it prints nothing on standard output itself.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "cellsim/scenario.h"
#include "source_revision.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {
std::vector<std::string> g_command_line;
}
const std::vector<std::string>& command_line() { return g_command_line; }
}  // namespace cellsim::cli

int main(int argc, char** argv) {
    using namespace cellsim::cli;
    g_command_line.assign(argv, argv + argc);

    CLI::App app{"cellsim: discrete-event simulation of a hexagonal cellular radio network"};
    app.set_version_flag("--version", fmt::format("cellsim {} (source revision {})", CELLSIM_VERSION, source_revision()));
    app.require_subcommand(1);
    app.footer(exit_status_help);

    std::vector<std::pair<CLI::App*, const Subcommand*>> apps;
    for (const Subcommand& sc : subcommands()) {
        CLI::App* sub = app.add_subcommand(sc.name, sc.description);
        sc.setup(*sub);
        apps.emplace_back(sub, &sc);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);  // prints the message on standard error
        return exit_usage;
    }

    for (auto& [sub, sc] : apps) {
        if (!sub->parsed()) continue;
        try {
            return sc->run();
        } catch (const cellsim::ScenarioError& e) {
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, e.what());
            return exit_usage;
        } catch (const UsageError& e) {
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, e.what());
            return exit_usage;
        } catch (const std::exception& e) {
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, e.what());
            return exit_failed;
        }
    }
    return exit_usage;  // unreachable: a subcommand is required
}

// The cellsim command: a CLI11 application whose subcommands register
// themselves (subcommand.h). This file only dispatches and maps failures to
// exit statuses; it prints nothing on standard output itself.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/core.h>
#include <fmt/ranges.h>

#include "campaign/campaign_spec.h"
#include "cellsim/nearest_names.h"

#include "cellsim/scenario.h"
#include "source_revision.h"
#include "subcommand.h"

namespace cellsim::cli {
namespace {
std::vector<std::string> g_command_line;

// The option names of a subcommand as typed ("--reps", "-j").
std::vector<std::string> option_names(const CLI::App& app) {
    std::vector<std::string> out;
    for (const CLI::Option* o : app.get_options()) {
        for (const std::string& l : o->get_lnames()) out.push_back("--" + l);
        for (const std::string& s : o->get_snames()) out.push_back("-" + s);
    }
    return out;
}

// What was left over after parsing, said once with the nearest valid names.
std::string leftover_message(const CLI::App& sub, const std::vector<std::string>& extra) {
    for (const std::string& e : extra) {
        if (e.size() > 1 && e[0] == '-') {
            std::string name = e.substr(0, e.find('='));
            std::string near = cellsim::nearest_names(name, option_names(sub));
            return fmt::format("unknown option '{}'{} (`cellsim {} --help` lists them)", name,
                               near.empty() ? "" : "; did you mean " + near + "?", sub.get_name());
        }
    }
    return fmt::format("unexpected argument '{}' (`cellsim {} --help` shows what it takes)", extra.front(),
                       sub.get_name());
}
}  // namespace
const std::vector<std::string>& command_line() { return g_command_line; }
}  // namespace cellsim::cli

int main(int argc, char** argv) {
    using namespace cellsim::cli;
    g_command_line.assign(argv, argv + argc);

    CLI::App app{"cellsim: discrete-event simulation of a hexagonal cellular radio network"};
    app.set_version_flag("--version",
                         fmt::format("cellsim {} (source revision {})", CELLSIM_VERSION, source_revision()));
    app.require_subcommand(1);
    app.footer(exit_status_help);

    // A command line that names its subcommand first sets up only that one's
    // options (the others are listed, never parsed): every run's start paid
    // for all of them. Otherwise (--help, --version, a typo) all of them.
    const bool chosen = argc > 1 && argv[1][0] != '-' &&
                        std::any_of(subcommands().begin(), subcommands().end(),
                                    [&](const Subcommand& sc) { return sc.name == argv[1]; });
    std::vector<std::pair<CLI::App*, const Subcommand*>> apps;
    std::vector<std::string> names;
    for (const Subcommand& sc : subcommands()) {
        CLI::App* sub = app.add_subcommand(sc.name, sc.description);
        if (!chosen || sc.name == argv[1]) sc.setup(*sub);
        // Left-over arguments are reported below, with the nearest options.
        sub->allow_extras();
        apps.emplace_back(sub, &sc);
        names.push_back(sc.name);
    }

    if (argc > 1 && argv[1][0] != '-' && std::find(names.begin(), names.end(), argv[1]) == names.end()) {
        std::string near = cellsim::nearest_names(argv[1], names);
        fmt::print(stderr, "cellsim: unknown command '{}'{} (commands: {})\n", argv[1],
                   near.empty() ? "" : "; did you mean " + near + "?", fmt::join(names, ", "));
        return exit_usage;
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
        if (std::vector<std::string> extra = sub->remaining(); !extra.empty()) {
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, leftover_message(*sub, extra));
            return exit_usage;
        }
        int status = exit_failed;
        try {
            status = sc->run();
        } catch (const cellsim::ScenarioError& e) {
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, e.what());
            status = exit_usage;
        } catch (const UsageError& e) {
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, e.what());
            status = exit_usage;
        } catch (const cellsim::campaign::CampaignError& e) {  // a campaign or its file that does not fit
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, e.what());
            status = exit_usage;
        } catch (const std::exception& e) {
            fmt::print(stderr, "cellsim {}: {}\n", sc->name, e.what());
            status = exit_failed;
        }
        // What a command printed must have arrived (a full disk, a closed
        // pipe): a result that was lost is not a success.
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            fmt::print(stderr, "cellsim {}: cannot write standard output: {}\n", sc->name,
                       errno ? std::strerror(errno)
                             : "a write failed (a full disk, a file size limit or a reader that closed it)");
            if (status == exit_ok) status = exit_failed;
        }
        return status;
    }
    return exit_usage;  // unreachable: a subcommand is required
}

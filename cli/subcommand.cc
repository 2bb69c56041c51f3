#include "subcommand.h"

#include <algorithm>

namespace cellsim::cli {
namespace {

// A function-local static: registrars in other files run during static
// initialisation, in no particular order.
std::vector<Subcommand>& registry() {
    static std::vector<Subcommand> entries;
    return entries;
}

}  // namespace

Registrar::Registrar(Subcommand s) {
    auto& entries = registry();
    entries.push_back(std::move(s));
    // "run" first, the others by name, so --help reads the same every build.
    std::sort(entries.begin(), entries.end(), [](const Subcommand& a, const Subcommand& b) {
        if ((a.name == "run") != (b.name == "run")) return a.name == "run";
        return a.name < b.name;
    });
}

const std::vector<Subcommand>& subcommands() { return registry(); }

}  // namespace cellsim::cli

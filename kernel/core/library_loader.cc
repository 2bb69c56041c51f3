/*
 * Turns a scenario's library list and the names of its process models and link delay stages into
 * callable function pointers. load_libraries runs first; its list, in scenario order, is the
 * search order for both resolvers, so the first library exporting a name wins. Whatever can't be
 * resolved ends in a ScenarioError.
 */
#include "core/library_loader.h"

#include <fmt/core.h>

#include "cellsim/simulation.h"

namespace cellsim::core {

namespace {

std::string names_of(const std::vector<const LoadedLibrary*>& libs) {
    std::string names;
    for (const LoadedLibrary* lib : libs) names += (names.empty() ? "" : ", ") + lib->name();
    return names;
}

}  // namespace

std::vector<const LoadedLibrary*> load_libraries(const Scenario& sc) {
    if (sc.sim.libraries.empty()) throw ScenarioError("the scenario names no model library ([simulation] libraries)");
    const std::vector<std::string> dirs = model_search_path(sc);
    std::vector<const LoadedLibrary*> libs;
    // The pointers stay usable because open keeps each library in a map that lasts as long as the
    // process; a name listed twice yields the same pointer twice.
    for (const std::string& name : sc.sim.libraries) libs.push_back(&ModelLibrary::open(name, dirs));
    return libs;
}

ModelEntryPoints resolve_model(const std::vector<const LoadedLibrary*>& libs, const std::string& model) {
    for (const LoadedLibrary* lib : libs) {
        auto process = lib->find<void (*)()>(model);
        // The process function alone decides which library owns the model. Once it is found, a
        // missing companion throws instead of trying the next library, so entry points of
        // different libraries never mix.
        if (process == nullptr) continue;
        auto need = [&](const std::string& suffix) {
            void* p = lib->find<void*>(model + suffix);
            if (p == nullptr)
                throw ScenarioError(fmt::format("process model \"{}\": library \"{}\" ({}) does not export {}{}", model,
                                                lib->name(), lib->path(), model, suffix));
            return p;
        };
        ModelEntryPoints e;
        e.process = process;
        e.init = reinterpret_cast<int (*)(void**)>(need("_init"));
        e.diag = reinterpret_cast<void (*)()>(need("_diag"));
        e.terminate = reinterpret_cast<void (*)()>(need("_terminate"));
        e.svar = reinterpret_cast<void (*)(void*, const char*, void**)>(need("_svar"));
        return e;
    }
    throw ScenarioError(
        fmt::format("process model \"{}\" is exported by none of the libraries ({})", model, names_of(libs)));
}

DelayStage resolve_stage(const std::vector<const LoadedLibrary*>& libs, const std::string& name) {
    // A looked-up symbol carries no type, so the name alone picks the signature it is called with.
    // Other names must be refused before the lookup.
    if (name != "link_delay" && name != "xdsl_link_delay")
        throw ScenarioError(fmt::format(
            "link delay stage \"{}\" is not a delay stage (the stages are link_delay and xdsl_link_delay)", name));
    for (const LoadedLibrary* lib : libs) {
        if (name == "link_delay") {
            if (auto f = lib->find<double (*)(int)>(name)) return DelayStage::of_link(f);
        } else if (auto f = lib->find<double (*)(int, double*)>(name)) {
            return DelayStage::of_xdsl(f);
        }
    }
    throw ScenarioError(
        fmt::format("link delay stage \"{}\" is exported by none of the libraries ({})", name, names_of(libs)));
}

}  // namespace cellsim::core

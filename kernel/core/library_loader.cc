/*
 * Turns the library, model and delay stage names in a scenario into callable function pointers, or
 * into a ScenarioError. Control runs in two steps: the libraries are opened first, in the
 * scenario's order, and the resulting list is then passed to each lookup, where the first library
 * with a match wins. Module lookups go through the plain model lookup and rebuild its error with
 * the module's place and hints. The list holds borrowed pointers; the libraries belong to
 * ModelLibrary's process-wide table.
 */
#include "core/library_loader.h"

#include <algorithm>
#include <filesystem>

#include <fmt/core.h>

#include "cellsim/nearest_names.h"
#include "cellsim/simulation.h"
#include "core/elf_symbols.h"

namespace cellsim::core {

namespace {

std::string names_of(const std::vector<const LoadedLibrary*>& libs) {
    std::string names;
    for (const LoadedLibrary* lib : libs) names += (names.empty() ? "" : ", ") + lib->name();
    return names;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// The two ways a scenario reaches a file of its own, for the messages of
// what is not found.
std::string how_to_reach(const Scenario& sc, const std::string& file) {
    return fmt::format("keep {} beside the scenario{}, or name the directory that holds it in [simulation] model_dirs",
                       file, sc.dir.empty() ? "" : fmt::format(" (in {})", sc.dir));
}

}  // namespace

std::vector<const LoadedLibrary*> load_libraries(const Scenario& sc) {
    if (sc.sim.libraries.empty()) throw ScenarioError("the scenario names no model library ([simulation] libraries)");
    const std::vector<std::string> dirs = model_search_path(sc);
    std::vector<const LoadedLibrary*> libs;
    for (const std::string& name : sc.sim.libraries) {
        // Not found: said here, where the scenario and its ways to the file
        // are known (ModelLibrary::open reports the other faults).
        const std::string file = plugin_file_name(name);
        // An empty name, "." or "..", or one with a slash skips the not-found message below, so
        // that ModelLibrary::open can reject it as not being a library name.
        const bool is_name = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
        const bool found = std::any_of(dirs.begin(), dirs.end(), [&](const std::string& d) {
            std::error_code ec;
            return std::filesystem::is_regular_file(std::filesystem::path(d) / file, ec);
        });
        // This comes before open, which returns an already loaded library without searching; so
        // even a loaded library must have its file in this scenario's directories.
        if (is_name && !found) {
            std::string msg = fmt::format(
                "{}[simulation] libraries: model library \"{}\" not found; looked for:", sc.sim.pos.prefix(), name);
            for (const std::string& d : dirs) msg += "\n  " + (std::filesystem::path(d) / file).string();
            throw ScenarioError(msg + "\n" + how_to_reach(sc, file));
        }
        // The pointer outlives this call because the table keeps each library until the process
        // ends. A name listed twice gives the same pointer twice.
        libs.push_back(&ModelLibrary::open(name, dirs));
    }
    return libs;
}

ModelEntryPoints resolve_module(const Scenario& sc, const std::vector<const LoadedLibrary*>& libs,
                                const std::string& path, const Module& m) {
    try {
        return resolve_model(libs, m.process);
    } catch (const ScenarioError& e) {
        // If some library does export the process function, the failure was a missing companion
        // entry point. That message already names the library and symbol, so only the module's
        // place is added.
        if (std::any_of(libs.begin(), libs.end(), [&](const LoadedLibrary* l) { return l->find<void*>(m.process); }))
            throw ScenarioError(fmt::format("{}module '{}': {}", m.pos.prefix(), path, e.what()));
        std::string where;
        std::vector<std::string> models;
        for (const LoadedLibrary* l : libs) {
            // Read from the file's symbol table; a function counts as a model only if all four
            // companion symbols are defined too.
            std::vector<std::string> own = exported_process_models(l->path());
            where += fmt::format("{}{} ({}; its process models: {})", where.empty() ? "" : ", ", l->name(), l->path(),
                                 quoted_names(own));
            models.insert(models.end(), own.begin(), own.end());
        }
        const std::string near = nearest_names(m.process, models);
        throw ScenarioError(fmt::format(
            "{}module '{}': process model \"{}\" is exported by none of the libraries: {}{} For a model of "
            "another library, name the library in [simulation] libraries and {} (libraries are looked for in: {})",
            m.pos.prefix(), path, m.process, where, near.empty() ? "." : "; did you mean " + near + "?",
            how_to_reach(sc, "its file"), joined(model_search_path(sc))));
    }
}

ModelEntryPoints resolve_model(const std::vector<const LoadedLibrary*>& libs, const std::string& model) {
    for (const LoadedLibrary* lib : libs) {
        auto process = lib->find<void (*)()>(model);
        if (process == nullptr) continue;
        // Once a library exports the process function, it must supply the rest: for model "tx", a
        // missing tx_diag throws here, even if a later library has a complete "tx".
        auto need = [&](const std::string& suffix) {
            void* p = lib->find<void*>(model + suffix);
            if (p == nullptr)
                throw ScenarioError(fmt::format("process model \"{}\": library \"{}\" ({}) does not export {}{}", model,
                                                lib->name(), lib->path(), model, suffix));
            return p;
        };
        ModelEntryPoints e;
        e.process = process;
        // A looked-up symbol carries no type, so these casts must agree with the signatures the
        // models are built with; a mismatch would show only when called.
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
    // Checked before any lookup, since an arbitrary exported function would otherwise be called
    // through a delay stage's signature.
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

namespace cellsim {

// Resolves everything the scenario names and discards the results, so success means no exception.
// It stops at the first error. Modules without a process and links without a delay stage are
// skipped, and the libraries stay loaded afterwards.
void check_models(const Scenario& sc) {
    const std::vector<const core::LoadedLibrary*> libs = core::load_libraries(sc);
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules)
            if (!m.process.empty()) core::resolve_module(sc, libs, n.name + "." + m.name, m);
    for (const Link& l : sc.links)
        if (!l.delay_stage.empty()) core::resolve_stage(libs, l.delay_stage);
}

}  // namespace cellsim

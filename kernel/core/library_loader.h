// A run's model libraries (ModelLibrary, opened on the scenario's search
// path) and what the scenario names in them: process models and link
// delay stages.
//
// Libraries stay loaded for the life of the process (tests run several
// simulations in one process); their models reset per-library state in
// their init states.
#ifndef CELLSIM_CORE_LIBRARY_LOADER_H
#define CELLSIM_CORE_LIBRARY_LOADER_H

#include <string>
#include <vector>

#include "cellsim/model_library.h"
#include "cellsim/scenario.h"

namespace cellsim::core {

using LoadedLibrary = ModelLibrary;

// The five entry points of a process model.
struct ModelEntryPoints {
    void (*process)() = nullptr;
    int (*init)(void** gen_state_pptr) = nullptr;
    void (*diag)() = nullptr;
    void (*terminate)() = nullptr;
    void (*svar)(void* gen_ptr, const char* name, void** var_p_ptr) = nullptr;
};

// The scenario's libraries in its order. Throws ScenarioError (see
// ModelLibrary::open).
std::vector<const LoadedLibrary*> load_libraries(const Scenario& sc);

// Resolves module `m`'s (at `path`, "node.module") process model (resolve_model); not found, a
// ScenarioError at the module's place that names the libraries, where
// libraries are looked for and how the scenario reaches another.
ModelEntryPoints resolve_module(const Scenario& sc, const std::vector<const LoadedLibrary*>& libs,
                                const std::string& path, const Module& m);

// Resolves `model` in the first library exporting its process function.
// Throws ScenarioError naming the model, or the missing entry point and
// the library.
ModelEntryPoints resolve_model(const std::vector<const LoadedLibrary*>& libs, const std::string& model);

// A link delay stage, called with its own signature: one of the stages a
// model library may export, `double link_delay(ObjId)` or
// `double xdsl_link_delay(ObjId, double* distance)` (whose distance the
// kernel does not use).
class DelayStage {
public:
    DelayStage() = default;
    static DelayStage of_link(double (*f)(int)) {
        DelayStage s;
        s.link_ = f;
        return s;
    }
    static DelayStage of_xdsl(double (*f)(int, double*)) {
        DelayStage s;
        s.xdsl_ = f;
        return s;
    }
    explicit operator bool() const { return link_ != nullptr || xdsl_ != nullptr; }
    double operator()(int link) const {
        if (link_ != nullptr) return link_(link);
        double distance = 0.0;
        return xdsl_(link, &distance);
    }

private:
    double (*link_)(int) = nullptr;
    double (*xdsl_)(int, double*) = nullptr;
};

// Resolves a scenario's `stage` among the delay stages only, in the
// scenario's library order. Throws ScenarioError: a name that is no delay
// stage, or one no library exports.
DelayStage resolve_stage(const std::vector<const LoadedLibrary*>& libs, const std::string& name);

}  // namespace cellsim::core

#endif

// Model libraries: finding a deliverable's plug-in on the search path,
// loading it once per process, checking its kernel release, and resolving
// process models and link stages by name.
//
// Libraries stay loaded for the life of the process (tests run several
// simulations in one process); their models reset per-library state in
// their init states. A deliverable already loaded is reused even if a
// later scenario's model_dirs would find another file of the same name.
#ifndef CELLSIM_CORE_LIBRARY_LOADER_H
#define CELLSIM_CORE_LIBRARY_LOADER_H

#include <string>
#include <vector>

#include "cellsim/scenario.h"

namespace cellsim::core {

struct LoadedLibrary {
    std::string name;  // deliverable
    std::string path;
    void* handle = nullptr;
};

// The five entry points of a process model.
struct ModelEntryPoints {
    void (*process)() = nullptr;
    int (*init)(void** gen_state_pptr) = nullptr;
    void (*diag)() = nullptr;
    void (*terminate)() = nullptr;
    void (*svar)(void* gen_ptr, const char* name, void** var_p_ptr) = nullptr;
};

// The scenario's libraries in its order. Throws ScenarioError: a library
// not found (saying where it looked), one the loader refuses (its message,
// e.g. a missing release marker), or one not built against this kernel
// release.
std::vector<const LoadedLibrary*> load_libraries(const Scenario& sc);

// Resolves `model` in the first library exporting its process function.
// Throws ScenarioError naming the model, or the missing entry point and
// the library.
ModelEntryPoints resolve_model(const std::vector<const LoadedLibrary*>& libs, const std::string& model);

// A link delay stage `double stage(ObjId)`. Throws ScenarioError.
using DelayStage = double (*)(int);
DelayStage resolve_stage(const std::vector<const LoadedLibrary*>& libs, const std::string& name);

// True when the ELF file at `path` imports `symbol` (an undefined entry
// of its dynamic symbol table).
bool imports_symbol(const std::string& path, const std::string& symbol);

}  // namespace cellsim::core

#endif

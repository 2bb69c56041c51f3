// One way into a model library for the kernel and every tool: a
// deliverable opened by name from a search path, checked for this kernel's
// release before any of its code runs, and asked for its entry points by
// name and type.
//
//   const ModelLibrary& lib = ModelLibrary::open("TARQ_subnet-scenario1", plugin_search_path());
//   auto load = lib.entry<DistHandle* (*)(const char*)>("oms_dist_load_from_string");
//
// A library is opened once per process and stays loaded (runs and tools
// keep pointers into it); a name already open is handed out again even if
// another directory would hold a file of that name.
#ifndef CELLSIM_MODEL_LIBRARY_H
#define CELLSIM_MODEL_LIBRARY_H

#include <optional>
#include <string>
#include <vector>

#include "kernel/api/kernel_export.h"

namespace cellsim {

class CELLSIM_EXPORT ModelLibrary {
public:
    // Opens the deliverable `name`: the first file plugin_file_name(name)
    // in `dirs`. The name is a name, never a path (no '/', not "." or
    // ".."): other directories come in through the search path. The file
    // must reference this kernel's release marker in its dynamic symbol
    // table, checked before it is loaded, so a foreign library's
    // constructors never run. Throws ScenarioError naming the library and
    // what is wrong: not a name, not found (with the files looked for),
    // built for another release or none, refused by the system loader.
    static const ModelLibrary& open(const std::string& name, const std::vector<std::string>& dirs);

    const std::string& name() const { return name_; }  // the deliverable
    const std::string& path() const { return path_; }  // the file loaded

    // The function `symbol` defined in this library itself (not one of the
    // libraries it links to), as F; null when it has none.
    template <class F>
    F find(const std::string& symbol) const {
        return reinterpret_cast<F>(address(symbol));
    }
    // The same; a library without it is a ScenarioError naming both.
    template <class F>
    F entry(const std::string& symbol) const {
        return reinterpret_cast<F>(required_address(symbol));
    }

    ModelLibrary(std::string name, std::string path, void* handle)
        : name_(std::move(name)), path_(std::move(path)), handle_(handle) {}
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

private:
    void* address(const std::string& symbol) const;
    void* required_address(const std::string& symbol) const;

    std::string name_, path_;
    void* handle_;
};

// Where ModelLibrary::open finds the deliverable `name`: the first file
// plugin_file_name(name) in `dirs` (and nowhere else: not the current
// directory); nothing when none is there. `looked`, when given, receives
// every path tried, in order.
CELLSIM_EXPORT std::optional<std::string> find_model_library(const std::string& name,
                                                             const std::vector<std::string>& dirs,
                                                             std::vector<std::string>* looked = nullptr);

// The plug-in directories every search starts with: an installed
// program's <prefix>/lib/cellsim/plugins alone (install_layout.h), else the
// build's plug-in directory, then a plugins/ beside the program's
// directory. A scenario adds its model_dirs after them (model_search_path).
CELLSIM_EXPORT std::vector<std::string> plugin_search_path();

}  // namespace cellsim

#endif

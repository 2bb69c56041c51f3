#include "core/library_loader.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <fmt/core.h>

#include "cellsim/simulation.h"

namespace cellsim {

std::string plugin_file_name(const std::string& deliverable) { return deliverable + ".so"; }

std::vector<std::string> model_search_path(const Scenario& sc) {
    std::vector<std::string> path{CELLSIM_PLUGIN_DIR};
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = exe.parent_path().parent_path() / "plugins";
        if (std::filesystem::is_directory(installed, ec) &&
            !std::filesystem::equivalent(installed, CELLSIM_PLUGIN_DIR, ec))
            path.push_back(installed.string());
    }
    for (const std::string& d : sc.sim.model_dirs) path.push_back(d);
    return path;
}

}  // namespace cellsim

namespace cellsim::core {

namespace {

constexpr const char* release_marker = "This_File_Was_Compiled_With_Kernel_Release_70";

// Deliverable name -> library, for the life of the process.
std::map<std::string, std::unique_ptr<LoadedLibrary>>& library_cache() {
    static std::map<std::string, std::unique_ptr<LoadedLibrary>> cache;
    return cache;
}

const LoadedLibrary* load_one(const Scenario& sc, const std::string& name) {
    auto& cache = library_cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second.get();

    const std::string file = plugin_file_name(name);
    std::vector<std::string> looked;
    std::string found;
    for (const std::string& dir : model_search_path(sc)) {
        const std::string candidate = (std::filesystem::path(dir) / file).string();
        looked.push_back(candidate);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            found = candidate;
            break;
        }
    }
    if (found.empty()) {
        std::string msg = fmt::format("model library \"{}\" not found; looked for:", name);
        for (const std::string& p : looked) msg += "\n  " + p;
        throw ScenarioError(msg);
    }
    void* handle = dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* err = dlerror();
        throw ScenarioError(fmt::format("model library \"{}\" ({}) cannot be loaded: {}", name, found,
                                        err != nullptr ? err : "unknown loader error"));
    }
    if (!imports_symbol(found, release_marker)) {
        dlclose(handle);
        throw ScenarioError(fmt::format(
            "model library \"{}\" ({}) was not built for this kernel: it does not reference the release marker {}",
            name, found, release_marker));
    }
    auto lib = std::make_unique<LoadedLibrary>(LoadedLibrary{name, found, handle});
    return cache.emplace(name, std::move(lib)).first->second.get();
}

void* symbol(const LoadedLibrary& lib, const std::string& name) {
    dlerror();
    return dlsym(lib.handle, name.c_str());
}

// Reads one value of type T at `off`; false past the end.
template <class T>
bool read_at(std::ifstream& in, uint64_t off, T& out) {
    in.seekg(static_cast<std::streamoff>(off));
    in.read(reinterpret_cast<char*>(&out), sizeof out);
    return static_cast<bool>(in);
}

}  // namespace

std::vector<const LoadedLibrary*> load_libraries(const Scenario& sc) {
    if (sc.sim.libraries.empty()) throw ScenarioError("the scenario names no model library ([simulation] libraries)");
    std::vector<const LoadedLibrary*> libs;
    for (const std::string& name : sc.sim.libraries) libs.push_back(load_one(sc, name));
    return libs;
}

ModelEntryPoints resolve_model(const std::vector<const LoadedLibrary*>& libs, const std::string& model) {
    for (const LoadedLibrary* lib : libs) {
        void* process = symbol(*lib, model);
        if (process == nullptr) continue;
        auto need = [&](const std::string& suffix) {
            void* p = symbol(*lib, model + suffix);
            if (p == nullptr)
                throw ScenarioError(fmt::format("process model \"{}\": library \"{}\" ({}) does not export {}{}",
                                                model, lib->name, lib->path, model, suffix));
            return p;
        };
        ModelEntryPoints e;
        e.process = reinterpret_cast<void (*)()>(process);
        e.init = reinterpret_cast<int (*)(void**)>(need("_init"));
        e.diag = reinterpret_cast<void (*)()>(need("_diag"));
        e.terminate = reinterpret_cast<void (*)()>(need("_terminate"));
        e.svar = reinterpret_cast<void (*)(void*, const char*, void**)>(need("_svar"));
        return e;
    }
    std::string names;
    for (const LoadedLibrary* lib : libs) names += (names.empty() ? "" : ", ") + lib->name;
    throw ScenarioError(fmt::format("process model \"{}\" is exported by none of the libraries ({})", model, names));
}

DelayStage resolve_stage(const std::vector<const LoadedLibrary*>& libs, const std::string& name) {
    for (const LoadedLibrary* lib : libs)
        if (void* p = symbol(*lib, name)) return reinterpret_cast<DelayStage>(p);
    std::string names;
    for (const LoadedLibrary* lib : libs) names += (names.empty() ? "" : ", ") + lib->name;
    throw ScenarioError(fmt::format("link delay stage \"{}\" is exported by none of the libraries ({})", name, names));
}

// Walks the section headers to the dynamic symbol table (64-bit ELF, the
// only kind this kernel loads).
bool imports_symbol(const std::string& path, const std::string& wanted) {
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh;
    if (!read_at(in, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    if (eh.e_shentsize != sizeof(Elf64_Shdr)) return false;
    for (uint16_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr dynsym;
        if (!read_at(in, eh.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), dynsym)) return false;
        if (dynsym.sh_type != SHT_DYNSYM || dynsym.sh_entsize != sizeof(Elf64_Sym)) continue;
        Elf64_Shdr strtab;
        if (!read_at(in, eh.e_shoff + uint64_t{dynsym.sh_link} * sizeof(Elf64_Shdr), strtab)) return false;
        std::string names(strtab.sh_size, '\0');
        in.seekg(static_cast<std::streamoff>(strtab.sh_offset));
        if (!in.read(names.data(), static_cast<std::streamsize>(names.size()))) return false;
        for (uint64_t k = 0; k < dynsym.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            if (!read_at(in, dynsym.sh_offset + k * sizeof(Elf64_Sym), sym)) return false;
            if (sym.st_shndx != SHN_UNDEF || sym.st_name >= names.size()) continue;
            if (std::strcmp(names.c_str() + sym.st_name, wanted.c_str()) == 0) return true;
        }
    }
    return false;
}

}  // namespace cellsim::core

// Opening model libraries: the search, the release check on the file
// before it is loaded, and lookups confined to the library's own symbols.
#include "cellsim/model_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include <fmt/core.h>

#include "cellsim/install_layout.h"
#include "cellsim/scenario.h"
#include "cellsim/simulation.h"
#include "core/elf_symbols.h"
#include "support/support.h"

namespace cellsim {

namespace {

constexpr const char* release_marker = "This_File_Was_Compiled_With_Kernel_Release_70";
constexpr const char* marker_prefix = "This_File_Was_Compiled_With_Kernel_Release_";
// The entry points a process model exports beside its own name.
constexpr const char* model_entry_suffixes[] = {"_init", "_diag", "_terminate", "_svar"};

// Deliverable name -> library, for the life of the process.
std::map<std::string, std::unique_ptr<ModelLibrary>>& open_libraries() {
    // Callers keep references and pointers to these objects, so entries are added but not erased
    // here.
    static std::map<std::string, std::unique_ptr<ModelLibrary>> libraries;
    return libraries;
}

// Reads one value of type T at `off`; false past the end.
template <class T>
bool read_at(std::ifstream& in, uint64_t off, T& out) {
    in.seekg(static_cast<std::streamoff>(off));
    in.read(reinterpret_cast<char*>(&out), sizeof out);
    return static_cast<bool>(in);
}

bool is_name(const std::string& name) {
    // A slash would let a name leave the searched directories, and an embedded null would cut the
    // path short where it is passed as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string found_in(const std::string& name, const std::vector<std::string>& dirs) {
    std::vector<std::string> looked;
    if (auto path = find_model_library(name, dirs, &looked)) return *path;
    std::string msg = fmt::format("model library \"{}\" not found; looked for:", name);
    for (const std::string& p : looked) msg += "\n  " + p;
    throw ScenarioError(msg);
}

void check_release(const std::string& name, const std::string& path) {
    const std::vector<std::string> markers = referenced_release_markers(path);
    // One matching marker is enough, whatever others the file references; the two failures below
    // apply only when none matches.
    for (const std::string& m : markers)
        if (m == release_marker) return;
    if (markers.empty())
        throw ScenarioError(fmt::format(
            "model library \"{}\" ({}) was not built for this kernel: it does not reference the release marker {}",
            name, path, release_marker));
    throw ScenarioError(
        fmt::format("model library \"{}\" ({}) was built for another kernel release: it references {}, "
                    "this kernel offers {}",
                    name, path, markers.front(), release_marker));
}

}  // namespace

std::optional<std::string> find_model_library(const std::string& name, const std::vector<std::string>& dirs,
                                              std::vector<std::string>* looked) {
    const std::string file = plugin_file_name(name);
    for (const std::string& dir : dirs) {
        const std::string candidate = (std::filesystem::path(dir) / file).string();
        if (looked) looked->push_back(candidate);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

const ModelLibrary& ModelLibrary::open(const std::string& name, const std::vector<std::string>& dirs) {
    auto& libraries = open_libraries();
    // The name alone is the key: once a library is open, later calls get the same object and their
    // dirs are not consulted.
    if (auto it = libraries.find(name); it != libraries.end()) return *it->second;
    if (!is_name(name))
        throw ScenarioError(
            fmt::format("model library \"{}\" is not a library name: libraries are named without a "
                        "directory, and other directories are searched through [simulation] model_dirs",
                        name));
    const std::string path = found_in(name, dirs);
    // Must come before dlopen, which already runs the library's static initializers.
    check_release(name, path);
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a
    // later call. RTLD_LOCAL keeps one library's symbols from satisfying references in the next,
    // so two libraries may export the same names.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* err = dlerror();
        throw ScenarioError(fmt::format("model library \"{}\" ({}) cannot be loaded: {}", name, path,
                                        err != nullptr ? err : "unknown loader error"));
    }
    auto lib = std::make_unique<ModelLibrary>(name, path, handle);
    return *libraries.emplace(name, std::move(lib)).first->second;
}

// dlsym also finds what the library's dependencies define (the C library's
// exit, say); only an address inside this very object counts.
void* ModelLibrary::address(const std::string& symbol) const {
    dlerror();
    void* p = dlsym(handle_, symbol.c_str());
    if (p == nullptr) return nullptr;
    Dl_info info;
    struct link_map* own = nullptr;
    // The two calls report success in opposite ways: dladdr returns nonzero, dlinfo returns zero.
    // If the owner of the address can't be established, the symbol counts as absent.
    if (dladdr(p, &info) == 0 || dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
    return std::strcmp(info.dli_fname, own->l_name) == 0 ? p : nullptr;
}

void* ModelLibrary::required_address(const std::string& symbol) const {
    void* p = address(symbol);
    if (p == nullptr)
        throw ScenarioError(fmt::format("model library \"{}\" ({}) does not export {}", name_, path_, symbol));
    return p;
}

std::string plugin_file_name(const std::string& deliverable) { return deliverable + ".so"; }

std::vector<std::string> plugin_search_path() {
    // An installed program uses its own plug-ins only, never those of the
    // build tree it was installed from (which may be rebuilt or gone).
    if (const auto prefix = install_prefix())
        return {(std::filesystem::path(*prefix) / "lib/cellsim/plugins").string()};
    std::vector<std::string> path{CELLSIM_PLUGIN_DIR};
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path installed = exe.parent_path().parent_path() / "plugins";
        if (std::filesystem::is_directory(installed, ec) &&
            !std::filesystem::equivalent(installed, CELLSIM_PLUGIN_DIR, ec))
            path.push_back(installed.string());
    }
    return path;
}

std::vector<std::string> model_search_path(const Scenario& sc) {
    std::vector<std::string> path = plugin_search_path();
    // The scenario's directories come last, so a file of the same name in a plugin directory takes
    // precedence over theirs.
    for (const std::string& d : sc.sim.model_dirs) path.push_back(d);
    return path;
}

std::optional<std::string> find_model_file(const std::string& name, const std::vector<std::string>& dirs,
                                           std::vector<std::string>* looked) {
    return support::find_model_file(name, dirs, looked);
}

namespace {

// The names of the dynamic symbol table of the 64-bit ELF file at `path`
// (the only kind this kernel loads), the undefined ones or the defined
// ones. Walks the section headers to the table; every read is bounded by
// the file; each table is read in one piece (a read per symbol through a
// stream that refills its buffer at every seek cost a run's start
// hundreds of reads).
std::vector<std::string> dynamic_symbol_names(const std::string& path, bool defined) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh;
    if (!read_at(in, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return out;
    if (eh.e_shentsize != sizeof(Elf64_Shdr)) return out;
    std::error_code ec;
    const uint64_t file_size = std::filesystem::file_size(path, ec);
    if (ec) return out;
    // Up to `count` records of type T at `off`, as many as the file holds.
    auto read_records = [&]<class T>(uint64_t off, uint64_t count, std::vector<T>& records) {
        records.clear();
        if (off >= file_size) return;
        records.resize(std::min<uint64_t>(count, (file_size - off) / sizeof(T)));
        in.seekg(static_cast<std::streamoff>(off));
        if (!in.read(reinterpret_cast<char*>(records.data()), static_cast<std::streamsize>(records.size() * sizeof(T))))
            records.clear();
    };
    std::vector<Elf64_Shdr> sections;
    read_records(eh.e_shoff, eh.e_shnum, sections);
    std::vector<Elf64_Sym> symbols;
    for (const Elf64_Shdr& dynsym : sections) {
        if (dynsym.sh_type != SHT_DYNSYM || dynsym.sh_entsize != sizeof(Elf64_Sym)) continue;
        if (dynsym.sh_link >= sections.size()) return out;
        const Elf64_Shdr& strtab = sections[dynsym.sh_link];
        if (strtab.sh_size > file_size || strtab.sh_offset > file_size - strtab.sh_size) return out;
        std::string names(strtab.sh_size, '\0');
        in.seekg(static_cast<std::streamoff>(strtab.sh_offset));
        if (!in.read(names.data(), static_cast<std::streamsize>(names.size()))) return out;
        names.push_back('\0');  // a table without its final terminator ends here
        const uint64_t count = dynsym.sh_size / sizeof(Elf64_Sym);
        read_records(dynsym.sh_offset, count, symbols);
        for (const Elf64_Sym& sym : symbols) {
            if ((sym.st_shndx != SHN_UNDEF) != defined || sym.st_name >= names.size()) continue;
            out.emplace_back(names.c_str() + sym.st_name);
        }
        if (symbols.size() < count) return out;
    }
    return out;
}

}  // namespace

std::vector<std::string> referenced_release_markers(const std::string& path) {
    std::vector<std::string> markers;
    for (std::string& s : dynamic_symbol_names(path, false))
        if (s.starts_with(marker_prefix)) markers.push_back(std::move(s));
    return markers;
}

std::vector<std::string> exported_process_models(const std::string& path) {
    const std::vector<std::string> names = dynamic_symbol_names(path, true);
    const std::set<std::string> defined(names.begin(), names.end());
    std::vector<std::string> models;
    for (const std::string& n : defined) {
        const bool complete = std::all_of(std::begin(model_entry_suffixes), std::end(model_entry_suffixes),
                                          [&](const char* suffix) { return defined.count(n + suffix) > 0; });
        if (complete) models.push_back(n);
    }
    return models;
}

}  // namespace cellsim

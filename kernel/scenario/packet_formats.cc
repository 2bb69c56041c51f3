// Packet formats: [packet_formats.<name>] tables and <name>.pkformat.toml
// files in the model directories, so a shipped format can be shared by
// several scenarios; then the shipped formats that the modules name.
#include <algorithm>
#include <filesystem>
#include <set>

#include <fmt/core.h>

#include "cellsim/install_layout.h"
#include "scenario/sections.h"

namespace cellsim::scenario_detail {

namespace fs = std::filesystem;

namespace {
// is_format_file tests for this too; cutting its length from a file name leaves the format's name,
// so ip.pkformat.toml gives ip.
constexpr std::string_view format_suffix = ".pkformat.toml";
}

// Reads inline tables and format files alike. Fields keep the order in which the file lists them,
// and pos keeps the file, which is_format_file later goes by.
PacketFormat read_packet_format(const TableReader& r, const std::string& name) {
    r.allow_only({"fields"});
    PacketFormat f;
    f.name = name;
    f.pos = r.pos();
    const toml::table* fields = r.opt_table("fields");
    if (!fields) r.fail_missing("fields", "a table of field = \"int\" | \"double\"");
    TableReader fr(*fields, r.file(), r.context());
    for (auto& [k, v] : fr.in_file_order()) {
        auto type = v->as_string();
        std::string field(k->str());
        if (field.empty()) fr.fail_at(field, "a field name must not be empty");
        if (type && type->get() == "int") f.fields.push_back({field, FieldType::Int});
        else if (type && type->get() == "double") f.fields.push_back({field, FieldType::Double});
        else fr.fail_value(field, "\"int\" or \"double\"");
    }
    return f;
}

namespace {

PacketFormat read_format_file(const std::string& file, const std::string& name) {
    toml::table doc;
    try {
        doc = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        fail(pos_at(file, e.source().begin), std::string(e.description()));
    }
    return read_packet_format(TableReader(doc, file, fmt::format("packet format '{}'", name)), name);
}

bool has_format(const Scenario& sc, const std::string& name) {
    return std::any_of(sc.formats.begin(), sc.formats.end(), [&](const PacketFormat& f) { return f.name == name; });
}

}  // namespace

// Formats already in sc.formats win over files, and an earlier model directory wins over a later
// one. It needs sim.model_dirs to be settled and the inline formats to be in place.
void load_packet_format_files(Scenario& sc) {
    std::set<std::string> known;
    for (const PacketFormat& f : sc.formats) known.insert(f.name);
    for (const std::string& dir : sc.sim.model_dirs) {
        std::vector<fs::path> files;
        std::error_code ec;
        // With ec, a directory that cannot be opened gives an empty loop instead of an exception.
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::string fname = entry.path().filename().string();
            // The strict > leaves out a file named just like the suffix, which would give an empty
            // format name.
            if (fname.size() > format_suffix.size() && fname.ends_with(format_suffix) && entry.is_regular_file())
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());  // directory order is the file system's
        for (const fs::path& p : files) {
            std::string fname = p.filename().string();
            std::string name = fname.substr(0, fname.size() - format_suffix.size());
            // A shadowed file is skipped before it is parsed, so its errors do not stop the load.
            if (!known.insert(name).second) continue;
            sc.formats.push_back(read_format_file(p.string(), name));
        }
    }
    add_shipped_formats(sc);
}

// Does nothing while sc.nodes is empty, as when load_scenario first reaches it through
// load_packet_format_files; load_scenario calls it again once the nodes are read. A repeated call
// adds nothing twice, because has_format skips names already loaded.
void add_shipped_formats(Scenario& sc) {
    const fs::path dir = shipped_scenario_dir();
    for (const Node& n : sc.nodes)
        for (const Module& m : n.modules)
            for (const Attribute& a : m.attributes) {
                const std::string* name = std::get_if<std::string>(&a.value);
                // A name, never a path: nothing outside the directory is read.
                if (name == nullptr || name->empty() || name->front() == '.' ||
                    name->find_first_of("/$") != std::string::npos || has_format(sc, *name))
                    continue;
                const fs::path file = dir / (*name + std::string(format_suffix));
                std::error_code ec;
                // A string that matches no shipped file is taken for an ordinary attribute value,
                // not for an error.
                if (fs::is_regular_file(file, ec)) sc.formats.push_back(read_format_file(file.string(), *name));
            }
}

bool is_format_file(const PacketFormat& f) { return f.pos.file.ends_with(format_suffix); }

std::vector<std::string> resolve_model_dirs(const std::vector<std::string>& dirs, const std::string& base,
                                            const SourcePos& pos) {
    // The scenario's own directory is always searched first.
    std::vector<std::string> out{fs::path(base).lexically_normal().string()};
    for (const std::string& d : dirs) {
        fs::path p = fs::path(d).is_absolute() ? fs::path(d) : fs::path(base) / d;
        std::string abs = p.lexically_normal().string();
        // lexically_normal keeps a trailing slash: base /a/b with d "m/" gives /a/b/m/, cut to
        // /a/b/m so that the comparison below finds duplicates. The size test keeps the root /
        // whole.
        if (abs.size() > 1 && abs.back() == '/') abs.pop_back();
        if (!fs::is_directory(p))
            fail(pos, fmt::format("[simulation]: model directory '{}' ({}) does not exist", d, abs));
        if (std::find(out.begin(), out.end(), abs) == out.end()) out.push_back(abs);
    }
    return out;
}

}  // namespace cellsim::scenario_detail

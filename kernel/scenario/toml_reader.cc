/*
 * Wraps a toml++ table so that values come out type-checked and a failure throws a ScenarioError
 * with a file position and the table's context. The opt_ getters return nullopt or null for an
 * absent key, while a present value of the wrong type ends in a throw. The reader refers to its
 * table without owning it, so the table must outlive both the reader and the pointers it hands
 * out.
 */
#include "scenario/toml_reader.h"

#include <algorithm>

#include <fmt/core.h>

namespace cellsim::scenario_detail {

SourcePos pos_at(const std::string& file, const toml::source_position& p) {
    return SourcePos{file, static_cast<int>(p.line), static_cast<int>(p.column)};
}

void fail(const SourcePos& pos, const std::string& message) { throw ScenarioError(pos.str() + ": " + message); }

const char* toml_type_name(const toml::node& n) {
    switch (n.type()) {
        case toml::node_type::integer: return "integer";
        case toml::node_type::floating_point: return "float";
        case toml::node_type::string: return "string";
        case toml::node_type::boolean: return "boolean";
        case toml::node_type::array: return "array";
        case toml::node_type::table: return "table";
        case toml::node_type::date: return "date";
        case toml::node_type::time: return "time";
        case toml::node_type::date_time: return "date-time";
        default: return "nothing";
    }
}

// The as_ calls test the node's type and convert nothing, so 3 becomes an integer Value and 3.0 a
// float one.
std::optional<Value> to_value(const toml::node& n) {
    if (auto v = n.as_integer()) return Value{v->get()};
    if (auto v = n.as_floating_point()) return Value{v->get()};
    if (auto v = n.as_string()) return Value{v->get()};
    if (auto v = n.as_boolean()) return Value{v->get()};
    return std::nullopt;
}

std::string describe_found(const toml::node& n) {
    auto v = to_value(n);
    // Has to come before the test of v: an array has no scalar Value, so an empty one would
    // otherwise be described only as "got array".
    if (auto a = n.as_array(); a && a->empty()) return "got an empty array";
    if (!v) return fmt::format("got {}", toml_type_name(n));
    if (std::holds_alternative<std::string>(*v)) return fmt::format("got string \"{}\"", std::get<std::string>(*v));
    return fmt::format("got {} {}", value_type_name(*v), value_to_string(*v));
}

std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& t) {
    std::vector<std::pair<const toml::key*, const toml::node*>> out;
    for (auto&& [k, v] : t) out.emplace_back(&k, &v);
    // The column decides between keys on one line. For { b = 1, a = 2 } the table iterates a then
    // b, and comparing columns restores b, a.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const auto& pa = a.first->source().begin;
        const auto& pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return out;
}

TableReader::TableReader(const toml::table& t, std::string file, std::string context)
    : t_(t), file_(std::move(file)), context_(std::move(context)) {}

SourcePos TableReader::pos() const { return pos_at(file_, t_.source().begin); }

SourcePos TableReader::key_pos(std::string_view key) const {
    auto it = t_.find(key);
    // A key that is not in the table has no position of its own, so the error points to the start
    // of the table.
    if (it == t_.end()) return pos();
    return pos_at(file_, it->first.source().begin);
}

void TableReader::allow_only(std::initializer_list<std::string_view> allowed) const {
    for (auto& [k, v] : scenario_detail::in_file_order(t_)) {
        if (std::find(allowed.begin(), allowed.end(), k->str()) != allowed.end()) continue;
        // Built only for the first unknown key, because fail() throws out of the loop. Allowed
        // keys a and b are listed as 'a', 'b'.
        std::string list;
        for (auto a : allowed) list += fmt::format("{}'{}'", list.empty() ? "" : ", ", a);
        fail(pos_at(file_, k->source().begin),
             fmt::format("{}: unknown key '{}' (expected one of {})", context_, k->str(), list));
    }
}

const toml::node* TableReader::get(std::string_view key) const { return t_.get(key); }

void TableReader::fail_value(std::string_view key, std::string_view expected) const {
    // The key must be present, since get(key) is dereferenced to describe what was found; absent
    // keys go to fail_missing.
    fail(key_pos(key), fmt::format("{}: '{}' must be {}, {}", context_, key, expected, describe_found(*get(key))));
}

void TableReader::fail_missing(std::string_view key, std::string_view expected) const {
    fail(pos(), fmt::format("{}: missing '{}' ({})", context_, key, expected));
}

void TableReader::fail_at(std::string_view key, const std::string& message) const {
    fail(key_pos(key), fmt::format("{}: {}", context_, message));
}

std::string TableReader::string(std::string_view key) const {
    auto s = opt_string(key);
    if (!s) fail_missing(key, "a non-empty string");
    return *s;
}

std::optional<std::string> TableReader::opt_string(std::string_view key) const {
    const toml::node* n = get(key);
    if (!n) return std::nullopt;
    auto s = n->as_string();
    // fail_value does not return, so past this line s is non-null and its text non-empty. The
    // getters below rely on the same thing.
    if (!s || s->get().empty()) fail_value(key, "a non-empty string");
    return s->get();
}

std::optional<int64_t> TableReader::opt_int(std::string_view key, std::string_view expected, int64_t min) const {
    const toml::node* n = get(key);
    if (!n) return std::nullopt;
    auto i = n->as_integer();
    // A wrong type and a value below min share one message, so the caller's `expected` text has to
    // state the lower limit as well as the type.
    if (!i || i->get() < min) fail_value(key, expected);
    return i->get();
}

std::optional<double> TableReader::opt_number(std::string_view key) const {
    const toml::node* n = get(key);
    if (!n) return std::nullopt;
    // An integer is accepted where a number is wanted, so 5 reads as 5.0; beyond 2^53 the
    // conversion may round.
    if (auto i = n->as_integer()) return static_cast<double>(i->get());
    if (auto f = n->as_floating_point()) return f->get();
    fail_value(key, "a number");
}

std::optional<std::vector<std::string>> TableReader::opt_string_list(std::string_view key) const {
    const toml::node* n = get(key);
    if (!n) return std::nullopt;
    auto a = n->as_array();
    if (!a) fail_value(key, "an array of strings");
    // An empty array passes and gives an empty list, which callers can tell from the nullopt of an
    // absent key. A bad entry is reported at its own position rather than at the key's.
    std::vector<std::string> out;
    for (const toml::node& e : *a) {
        auto s = e.as_string();
        if (!s || s->get().empty())
            fail(pos_at(file_, e.source().begin), fmt::format("{}: every entry of '{}' must be a non-empty string, {}",
                                                              context_, key, describe_found(e)));
        out.push_back(s->get());
    }
    return out;
}

const toml::table* TableReader::opt_table(std::string_view key) const {
    const toml::node* n = get(key);
    if (!n) return nullptr;
    // Checked before as_table(), so a null result from this method means only that the key is
    // absent; opt_array follows the same rule.
    if (!n->is_table()) fail_value(key, "a table");
    return n->as_table();
}

const toml::array* TableReader::opt_array(std::string_view key) const {
    const toml::node* n = get(key);
    if (!n) return nullptr;
    if (!n->is_array()) fail_value(key, "an array");
    return n->as_array();
}

std::vector<std::pair<const toml::key*, const toml::node*>> TableReader::in_file_order() const {
    return scenario_detail::in_file_order(t_);
}

}  // namespace cellsim::scenario_detail

// Reading checked values out of toml++ tables, with errors that name the
// file, line and column and what was expected. Internal to kernel/scenario.
#ifndef CELLSIM_SCENARIO_TOML_READER_H
#define CELLSIM_SCENARIO_TOML_READER_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "cellsim/scenario.h"

namespace cellsim::scenario_detail {

SourcePos pos_at(const std::string& file, const toml::source_position& p);

[[noreturn]] void fail(const SourcePos& pos, const std::string& message);

// "integer", "float", "string", "boolean", "array", "table", "date", ...
const char* toml_type_name(const toml::node& n);

// `got string "abc"`, `got array`: what an error says was found.
std::string describe_found(const toml::node& n);

// A scalar TOML value as a Value; nullopt for arrays, tables and dates.
std::optional<Value> to_value(const toml::node& n);

// One table of the file, with the words errors use to name it
// ("[simulation]", "module 'net.queue'").
class TableReader {
public:
    TableReader(const toml::table& t, std::string file, std::string context);

    const toml::table& table() const { return t_; }
    const std::string& file() const { return file_; }
    const std::string& context() const { return context_; }
    SourcePos pos() const;                          // where the table starts
    SourcePos key_pos(std::string_view key) const;  // where a key is written

    // Every key must be one of `allowed`; the first other one (in file
    // order) is an error, so typos never pass silently.
    void allow_only(std::initializer_list<std::string_view> allowed) const;

    const toml::node* get(std::string_view key) const;
    bool has(std::string_view key) const { return get(key) != nullptr; }

    // "<file>:<l>:<c>: <context>: '<key>' must be <expected>, got ..."
    [[noreturn]] void fail_value(std::string_view key, std::string_view expected) const;
    [[noreturn]] void fail_missing(std::string_view key, std::string_view expected) const;
    [[noreturn]] void fail_at(std::string_view key, const std::string& message) const;

    std::string string(std::string_view key) const;                     // required, non-empty
    std::optional<std::string> opt_string(std::string_view key) const;  // non-empty if given
    std::optional<int64_t> opt_int(std::string_view key, std::string_view expected, int64_t min) const;
    std::optional<double> opt_number(std::string_view key) const;  // integer or float
    std::optional<std::vector<std::string>> opt_string_list(std::string_view key) const;
    const toml::table* opt_table(std::string_view key) const;
    const toml::array* opt_array(std::string_view key) const;

    // Keys and nodes in the order they are written in the file (toml++
    // keeps tables sorted by key).
    std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order() const;

private:
    const toml::table& t_;
    std::string file_;
    std::string context_;
};

// The entries of a table in file order.
std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& t);

}  // namespace cellsim::scenario_detail

#endif

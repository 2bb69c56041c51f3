/*
 * Carries one SQL statement through its cycle of bind, step and reset, and turns SQLite's error
 * codes into exceptions that name the database. Each bind records its parameter in bound_, and the
 * first step() after a reset refuses to go on while an entry is still false. Column values are
 * read between a step() that returned true and the next one. Unknown names and forgotten
 * parameters raise std::logic_error, while failures reported by SQLite raise std::runtime_error.
 */
#include "results/sqlite_statement.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>

namespace cellsim::results_detail {

// VectorRows::flush catches this exception type from a failed prepare, registers its table
// function and prepares again, so another type would break that retry.
void throw_sqlite(sqlite3* db, const std::string& path, std::string_view what) {
    throw std::runtime_error(
        fmt::format("results database {}: {}: {}", path, what, db ? sqlite3_errmsg(db) : "out of memory"));
}

// Keeps a reference to path, not a copy: the string must outlive the statement.
Statement::Statement(sqlite3* db, const std::string& path, const char* sql) : db_(db), path_(path) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw_sqlite(db, path, "prepare");
    bound_.assign(static_cast<size_t>(sqlite3_bind_parameter_count(stmt_)), false);
    for (int i = 0, n = sqlite3_column_count(stmt_); i < n; ++i) columns_.emplace_back(sqlite3_column_name(stmt_, i));
}

int Statement::index_of(const char* name) const {
    int i = sqlite3_bind_parameter_index(stmt_, name);
    if (i == 0)
        throw std::logic_error(
            fmt::format("results database {}: no parameter {} in {}", path_, name, sqlite3_sql(stmt_)));
    return i;
}

int Statement::column(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == name) return static_cast<int>(i);
    throw std::logic_error(fmt::format("results database {}: no column {} in {}", path_, name, sqlite3_sql(stmt_)));
}

Statement& Statement::mark(int i) {
    // SQLite counts parameters from 1 and the vector from 0, so parameter 3 is bound_[2].
    if (i >= 1 && static_cast<size_t>(i) <= bound_.size()) bound_[static_cast<size_t>(i) - 1] = true;
    return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int i, int64_t v) {
    if (sqlite3_bind_int64(stmt_, i, v) != SQLITE_OK) throw_sqlite(db_, path_, "bind");
    return mark(i);
}

Statement& Statement::bind(int i, double v) {
    if (std::isnan(v)) return bind_null(i);
    if (sqlite3_bind_double(stmt_, i, v) != SQLITE_OK) throw_sqlite(db_, path_, "bind");
    return mark(i);
}

Statement& Statement::bind(int i, std::string_view v) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the view may refer to a
    // temporary.
    if (sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw_sqlite(db_, path_, "bind");
    return mark(i);
}

Statement& Statement::bind_null(int i) {
    if (sqlite3_bind_null(stmt_, i) != SQLITE_OK) throw_sqlite(db_, path_, "bind");
    return mark(i);
}

Statement& Statement::bind_pointer(int i, void* p, const char* type) {
    if (sqlite3_bind_pointer(stmt_, i, p, type, nullptr) != SQLITE_OK) throw_sqlite(db_, path_, "bind");
    return mark(i);
}

bool Statement::step() {
    // Checked only on the first step after a reset. A throw here leaves stepping_ false, so the
    // missing parameter can still be bound and the step repeated.
    if (!stepping_) {
        for (size_t i = 0; i < bound_.size(); ++i)
            if (!bound_[i]) {
                const char* name = sqlite3_bind_parameter_name(stmt_, static_cast<int>(i) + 1);
                throw std::logic_error(fmt::format("results database {}: parameter {} left unbound in {}", path_,
                                                   name ? name : std::to_string(i + 1), sqlite3_sql(stmt_)));
            }
        stepping_ = true;
    }
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw_sqlite(db_, path_, "step");
}

void Statement::run() {
    while (step()) {}
    reset();
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset alone keeps the old bindings, among them the pointer to a local variable that
    // VectorRows::flush binds.
    sqlite3_clear_bindings(stmt_);
    bound_.assign(bound_.size(), false);
    stepping_ = false;
}

int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }

double Statement::real(int col) const {
    if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::numeric_limits<double>::quiet_NaN();
    return sqlite3_column_double(stmt_, col);
}

std::string Statement::text(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    if (!t) return {};
    // The length is asked for after the conversion to text, so it counts that text's bytes,
    // embedded zeros included.
    return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
}

void exec(sqlite3* db, const std::string& path, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // Copied first, because the next line frees SQLite's buffer.
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw std::runtime_error(fmt::format("results database {}: {}", path, msg));
    }
}

}  // namespace cellsim::results_detail

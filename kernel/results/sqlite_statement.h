// Thin RAII over SQLite: a connection and prepared statements with bound
// parameters (no SQL is ever built from values). Internal to kernel/results.
// Parameters are bound by position or by name (":runId"); a statement refuses
// to run while one of its parameters is unbound, so a column added to a table
// but forgotten by its writer is an error, not a silent NULL.
#ifndef CELLSIM_RESULTS_SQLITE_STATEMENT_H
#define CELLSIM_RESULTS_SQLITE_STATEMENT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

namespace cellsim::results_detail {

[[noreturn]] void throw_sqlite(sqlite3* db, const std::string& path, std::string_view what);

class Statement {
public:
    Statement(sqlite3* db, const std::string& path, const char* sql);
    Statement(sqlite3* db, const std::string& path, const std::string& sql) : Statement(db, path, sql.c_str()) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. A NaN is bound as NULL.
    Statement& bind(int i, int64_t v);
    Statement& bind(int i, double v);
    Statement& bind(int i, std::string_view v);
    Statement& bind_null(int i);
    // A pointer for an extension function or table of this connection,
    // which takes it back only under the same `type` (SQLite's pointer
    // passing): it stays the caller's, and must outlive the step.
    Statement& bind_pointer(int i, void* p, const char* type);
    // By name, ":column"; an unknown name throws.
    template <typename T>
    Statement& bind(const char* name, const T& v) {
        return bind(index_of(name), v);
    }
    Statement& bind(const char* name, const char* v) { return bind(index_of(name), std::string_view(v)); }
    Statement& bind_null(const char* name) { return bind_null(index_of(name)); }

    bool step();  // true while a row is available
    void run();   // steps to the end, then resets for the next use
    void reset();

    int64_t int64(int col) const;
    double real(int col) const;  // NULL reads as NaN
    std::string text(int col) const;
    // By result column name; an unknown name throws.
    int64_t int64(std::string_view col) const { return int64(column(col)); }
    double real(std::string_view col) const { return real(column(col)); }
    std::string text(std::string_view col) const { return text(column(col)); }

private:
    sqlite3* db_;
    const std::string& path_;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<bool> bound_;  // per parameter, since the last reset
    std::vector<std::string> columns_;
    bool stepping_ = false;  // stepped since the last reset

    int index_of(const char* name) const;
    int column(std::string_view name) const;
    Statement& mark(int i);
};

// Executes statements without parameters (schema, pragmas, transactions).
void exec(sqlite3* db, const std::string& path, const char* sql);
inline void exec(sqlite3* db, const std::string& path, const std::string& sql) { exec(db, path, sql.c_str()); }

}  // namespace cellsim::results_detail

#endif

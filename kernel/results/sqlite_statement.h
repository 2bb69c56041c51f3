// Thin RAII over SQLite: a connection and prepared statements with bound
// parameters (no SQL is ever built from values). Internal to kernel/results.
#ifndef CELLSIM_RESULTS_SQLITE_STATEMENT_H
#define CELLSIM_RESULTS_SQLITE_STATEMENT_H

#include <cstdint>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace cellsim::results_detail {

[[noreturn]] void throw_sqlite(sqlite3* db, const std::string& path, std::string_view what);

class Statement {
public:
    Statement(sqlite3* db, const std::string& path, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. A NaN is bound as NULL.
    Statement& bind(int i, int64_t v);
    Statement& bind(int i, double v);
    Statement& bind(int i, std::string_view v);
    Statement& bind_null(int i);

    bool step();        // true while a row is available
    void run();         // steps to the end, then resets for the next use
    void reset();

    int64_t int64(int col) const;
    double real(int col) const;  // NULL reads as NaN
    std::string text(int col) const;

private:
    sqlite3* db_;
    const std::string& path_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Executes statements without parameters (schema, pragmas, transactions).
void exec(sqlite3* db, const std::string& path, const char* sql);

}  // namespace cellsim::results_detail

#endif

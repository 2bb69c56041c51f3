// What a writer killed in the middle of its first write leaves: its file
// holding part of the write and the rollback journal beside it.
#ifndef CELLSIM_TESTS_CLI_KILLED_WRITER_H
#define CELLSIM_TESTS_CLI_KILLED_WRITER_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace cellsim_test {

// Makes `db` and `db`-journal by copying both files in the middle of a
// first write whose cache is too small to hold it (so part of it is already
// in the file), through `scratch`, a file of the caller's directory.
inline void killed_during_first_write(const std::string& db, const std::string& scratch) {
    auto exec = [](sqlite3* c, const char* sql) {
        ASSERT_EQ(sqlite3_exec(c, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(c);
    };
    std::ofstream{scratch};
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(scratch.c_str(), &c), SQLITE_OK);
    exec(c, "PRAGMA cache_size = 2");
    exec(c, "BEGIN IMMEDIATE");
    exec(c, "CREATE TABLE run (runId INTEGER PRIMARY KEY, x BLOB)");
    exec(c, "CREATE TABLE scalar (runId INTEGER, v REAL)");
    for (int i = 0; i < 50; ++i) exec(c, "INSERT INTO run (x) VALUES (zeroblob(4000))");
    ASSERT_TRUE(std::filesystem::exists(scratch + "-journal"));
    std::filesystem::copy_file(scratch, db);
    std::filesystem::copy_file(scratch + "-journal", db + "-journal");
    exec(c, "ROLLBACK");
    sqlite3_close(c);
}

}  // namespace cellsim_test

#endif

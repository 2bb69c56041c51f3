// The results tables as data: one column list per table, from which the
// schema, its upgrades and every INSERT and SELECT are built. Internal to
// kernel/results; how to add a column is told at the top of results_schema.cc.
#ifndef CELLSIM_RESULTS_RESULTS_SCHEMA_H
#define CELLSIM_RESULTS_RESULTS_SCHEMA_H

#include <span>
#include <string>

#include <sqlite3.h>

namespace cellsim::results_detail {

struct Column {
    const char* name;
    const char* decl;        // SQL type and constraints
    int since = 1;           // the schema version that added it
    bool generated = false;  // an INTEGER PRIMARY KEY SQLite assigns: not inserted
};

struct Table {
    const char* name;
    std::span<const Column> columns;
    const char* indexed = nullptr;  // a column with an index (named <table>_<column>)
    int since = 1;
};

// The schema version this build writes; a file of a later version is refused.
extern const int schema_version;

extern const Table run_table, run_attr_table, run_param_table, scalar_table, statistic_table, vector_table,
    vector_data_table, run_message_table;

// "INSERT INTO t (a, b) VALUES (:a, :b)" over the columns that are not
// generated; bind every one by name.
std::string insert_sql(const Table& t);
// "SELECT a, b FROM t" over the columns a file of `version` has; read the
// columns by name.
std::string select_sql(const Table& t, int version);

// Brings an open database to schema_version, one version at a time, in one
// transaction. Throws std::runtime_error naming the path on a newer file.
void upgrade_schema(sqlite3* db, const std::string& path);
// The same inside a write transaction the caller holds.
void upgrade_in_transaction(sqlite3* db, const std::string& path);
// Throws naming the path when `found` is newer than schema_version.
void refuse_newer(const std::string& path, int found);
// True for a database without a single page: a new file.
bool holds_nothing(sqlite3* db, const std::string& path);

}  // namespace cellsim::results_detail

#endif

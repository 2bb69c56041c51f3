// ResultsDb's state, shared by its writer and reader files.
#ifndef CELLSIM_RESULTS_DB_IMPL_H
#define CELLSIM_RESULTS_DB_IMPL_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "cellsim/results_db.h"
#include "results/sqlite_statement.h"

namespace cellsim {

struct ResultsDb::Impl {
    static constexpr int busy_timeout_ms = 30000;  // how long a writer waits for another
    std::string path;
    sqlite3* db = nullptr;
    int version = 0;  // the schema version of the file's layout (a read-only file is not upgraded)
    // Opened for writing on a new, empty file: no schema yet, nothing to read.
    mutable bool fresh = false;
    bool wal = false;               // this connection has switched the file to the write-ahead log
    bool writer = false;            // opened for writing: returns the file to a rollback journal on closing
    bool in_batch = false;          // a ResultsDb::Batch's transaction is open: each write is a savepoint in it
    bool commits_unsynced = false;  // sync_each_commit(false) is in force
    bool batch_adds_only = false;   // the open batch has SQLite's check of each row's reference off
    // Schema names of the files attach_run attached; detached once no
    // transaction has read them.
    std::vector<std::string> attached;
    void detach_all();

    // Statements of writes kept prepared from one write to the next, by
    // their SQL (SQLite prepares one again itself when the schema it was
    // made for changes, as a file detached does); reset before each use,
    // finalized before the connection closes.
    std::map<std::string, std::unique_ptr<results_detail::Statement>, std::less<>> statements;
    results_detail::Statement& statement(const std::string& sql);

    void use_wal();
    // Begins a write transaction, with the schema created or upgraded inside it.
    void begin_write();
    bool empty() const;  // a fresh file still without a schema
};

}  // namespace cellsim

#endif

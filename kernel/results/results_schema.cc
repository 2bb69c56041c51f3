// The results schema: its tables as column lists, the upgrade of older
// files, and opening a database.
//
// Plotting scripts and other tools read these tables: add columns or tables
// only, never rename, retype or drop one.
//
// Each file carries its schema version in PRAGMA user_version. A file of
// version 0 is new (or older than versioning, with version 1's layout);
// opening a file of an older version upgrades it one version at a time, in
// one transaction, so every release reads and extends every older file.
//
// Adding a column (the one place to change besides the code that writes and
// reads its value):
//   1. raise schema_version to N, one above the current (once per
//      release, however many columns it adds);
//   2. append {"name", "DECL", N} to its table's column list below. Older
//      files get it from ALTER TABLE ... ADD COLUMN, so DECL follows that
//      statement's rules: no PRIMARY KEY or UNIQUE, and NOT NULL only with
//      a DEFAULT (rows of older runs hold the default, or NULL);
//   3. when older rows need more than the default (a backfill, an index),
//      add an {N, "SQL"} step to upgrade_sql;
//   4. bind it in results_writer.cc (`.bind(":name", value)`: a statement
//      refuses to run with a parameter left unbound) and read it by name in
//      results_reader.cc, only from files of version N or later: readers
//      open older files read-only, without upgrading them;
//   5. carry it through campaign/run_file.cc, which turns a worker's rows
//      back into a run for the sweep's merge (ARCHITECTURE.md has the whole
//      recipe).
// A new table: define its column list, give it `since = N` and add it to
// all_tables. results_upgrade_test upgrades the committed files of the
// first release (tests/fixtures/results_v1/) to a fresh file's layout.
#include "results/results_schema.h"

#include "results/read_only_open.h"
#include "results/vector_rows.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>
#include <stdexcept>
#include <vector>

#include <fmt/core.h>

#include "results/db_impl.h"
#include "results/sqlite_statement.h"

namespace cellsim::results_detail {

const int schema_version = 3;

namespace {

constexpr Column run_columns[] = {
    {"runId", "INTEGER PRIMARY KEY AUTOINCREMENT", 1, true},
    {"runNumber", "INTEGER NOT NULL"},
    {"scenario", "TEXT NOT NULL"},
    {"seed", "INTEGER NOT NULL"},
    {"startTime", "TEXT"},
    {"endTime", "TEXT"},
    {"status", "TEXT NOT NULL"},
    {"complete", "INTEGER NOT NULL"},
    {"stderr", "TEXT"},
    {"command", "TEXT"},
    // Messages, warnings and errors the models and the kernel reported
    // (runMessage rows other than breakpoints); 0 for runs of version 1 files.
    {"warnings", "INTEGER NOT NULL DEFAULT 0", 2},
    // 1: plain scalar and statistic names cover the whole run, the kernel's
    // as the models', and values over the window carry " (window)". 0: a
    // run of an earlier release (version 2 or 1), whose kernel scalars and
    // statistic summaries under plain names cover the window when it had a
    // warm-up (the models' scalars the whole run).
    {"wholeRunNames", "INTEGER NOT NULL DEFAULT 0", 3},
};

constexpr Column run_message_columns[] = {
    {"runId", "INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE"},
    {"kind", "TEXT NOT NULL"},  // "message", "warning", "process error", "error", "end", "breakpoint"
    {"moduleName", "TEXT NOT NULL"},
    {"simTime", "REAL"},
    {"text", "TEXT NOT NULL"},  // its lines, joined with line breaks
};

constexpr Column name_value_columns[] = {
    {"runId", "INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE"},
    {"name", "TEXT NOT NULL"},
    {"value", "TEXT"},
};

constexpr Column scalar_columns[] = {
    {"runId", "INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE"},
    {"moduleName", "TEXT NOT NULL"},
    {"scalarName", "TEXT NOT NULL"},
    {"scalarValue", "REAL"},
    {"derived", "INTEGER NOT NULL DEFAULT 0"},
    {"kernel", "INTEGER NOT NULL DEFAULT 0"},
};

constexpr Column statistic_columns[] = {
    {"runId", "INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE"},
    {"moduleName", "TEXT NOT NULL"},
    {"statName", "TEXT NOT NULL"},
    {"count", "INTEGER NOT NULL"},
    {"mean", "REAL"},
    {"stddev", "REAL"},
    {"min", "REAL"},
    {"max", "REAL"},
    {"sum", "REAL"},
    {"timeWeightedMean", "REAL"},
};

constexpr Column vector_columns[] = {
    {"vectorId", "INTEGER PRIMARY KEY AUTOINCREMENT", 1, true},
    {"runId", "INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE"},
    {"moduleName", "TEXT NOT NULL"},
    {"vectorName", "TEXT NOT NULL"},
    {"count", "INTEGER NOT NULL"},
    {"min", "REAL"},
    {"max", "REAL"},
    {"sum", "REAL"},
};

constexpr Column vector_data_columns[] = {
    {"vectorId", "INTEGER NOT NULL REFERENCES vector(vectorId) ON DELETE CASCADE"},
    {"simTime", "REAL NOT NULL"},
    {"value", "REAL"},
};

}  // namespace

const Table run_table{"run", run_columns};
const Table run_attr_table{"runAttr", name_value_columns, "runId"};
const Table run_param_table{"runParam", name_value_columns, "runId"};
const Table scalar_table{"scalar", scalar_columns, "runId"};
const Table statistic_table{"statistic", statistic_columns, "runId"};
const Table vector_table{"vector", vector_columns, "runId"};
const Table vector_data_table{"vectorData", vector_data_columns, "vectorId"};
const Table run_message_table{"runMessage", run_message_columns, "runId", 2};

namespace {

// In creation order (a table after the tables it references).
const Table* const all_tables[] = {&run_table,       &run_attr_table, &run_param_table,   &scalar_table,
                                   &statistic_table, &vector_table,   &vector_data_table, &run_message_table};

struct UpgradeSql {
    int to;  // runs in the step to this version, after its new tables and columns
    const char* sql;
};
// Extra work of an upgrade step beyond its new tables and columns.
const std::vector<UpgradeSql> upgrade_sql = {};

std::string create_sql(const Table& t, int version) {
    std::string sql = fmt::format("CREATE TABLE IF NOT EXISTS {} (", t.name);
    const char* sep = "";
    for (const Column& c : t.columns) {
        if (c.since > version) continue;
        sql += fmt::format("{}\n    {} {}", sep, c.name, c.decl);
        sep = ",";
    }
    sql += "\n);\n";
    if (t.indexed) sql += fmt::format("CREATE INDEX IF NOT EXISTS {0}_{1} ON {0}({1});\n", t.name, t.indexed);
    return sql;
}

// The step from version - 1 to version: new tables, new columns, extra SQL.
void upgrade_to(sqlite3* db, const std::string& path, int version) {
    for (const Table* t : all_tables) {
        if (t->since == version) {
            exec(db, path, create_sql(*t, version));
            continue;
        }
        if (t->since > version) continue;
        for (const Column& c : t->columns)
            if (c.since == version)
                exec(db, path, fmt::format("ALTER TABLE {} ADD COLUMN {} {}", t->name, c.name, c.decl));
    }
    for (const UpgradeSql& u : upgrade_sql)
        if (u.to == version) exec(db, path, u.sql);
}

int user_version(sqlite3* db, const std::string& path) {
    Statement version(db, path, "PRAGMA user_version");
    version.step();
    return static_cast<int>(version.int64(0));
}

}  // namespace

std::string insert_sql(const Table& t) {
    std::string names, binds;
    for (const Column& c : t.columns) {
        if (c.generated) continue;
        if (!names.empty()) names += ", ", binds += ", ";
        names += c.name;
        binds += fmt::format(":{}", c.name);
    }
    return fmt::format("INSERT INTO {} ({}) VALUES ({})", t.name, names, binds);
}

std::string select_sql(const Table& t, int version) {
    std::string names;
    for (const Column& c : t.columns) {
        if (c.since > version) continue;
        if (!names.empty()) names += ", ";
        names += c.name;
    }
    return fmt::format("SELECT {} FROM {}", names, t.name);
}

void refuse_newer(const std::string& path, int found) {
    if (found > schema_version)
        throw std::runtime_error(fmt::format("results database {}: schema version {} is newer than this cellsim's ({})",
                                             path, found, schema_version));
}

void upgrade_in_transaction(sqlite3* db, const std::string& path) {
    const int found = user_version(db, path);
    refuse_newer(path, found);
    for (int v = found + 1; v <= schema_version; ++v) upgrade_to(db, path, v);
    if (found != schema_version) exec(db, path, fmt::format("PRAGMA user_version = {}", schema_version));
}

void upgrade_schema(sqlite3* db, const std::string& path) {
    if (user_version(db, path) == schema_version) return;
    // Inside the write lock: another process may be upgrading the same file.
    exec(db, path, "BEGIN IMMEDIATE");
    try {
        upgrade_in_transaction(db, path);
        exec(db, path, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool holds_nothing(sqlite3* db, const std::string& path) {
    Statement pages(db, path, "PRAGMA page_count");
    pages.step();
    return pages.int64(0) == 0;
}

}  // namespace cellsim::results_detail

namespace cellsim {

using namespace results_detail;

namespace {

// A reader's checks: the file holds this program's tables, in a version it
// knows.
void check_readable(sqlite3* db, const std::string& path) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
        throw std::runtime_error(
            fmt::format("results database {}: the file is empty (0 bytes), not a cellsim "
                        "results database",
                        path));
    const int found = user_version(db, path);
    refuse_newer(path, found);
    Statement tables(db, path, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('run', 'scalar')");
    tables.step();
    if (tables.int64(0) != 2)
        throw std::runtime_error(
            fmt::format("results database {}: not a cellsim results database (it has no run "
                        "and scalar tables)",
                        path));
}

// The file's journal is the write-ahead log (asked without changing it).
bool in_wal(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        wal = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "wal";
    sqlite3_finalize(st);
    return wal;
}

}  // namespace

ResultsDb::ResultsDb(const std::string& path, Access access) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    if (access == Access::ReadOnly) {
        impl_->db = open_read_only(path);
        try {
            check_readable(impl_->db, path);
            // Version 0: a file of the first layout, before versions were kept.
            impl_->version = std::max(1, user_version(impl_->db, path));
        } catch (...) {
            sqlite3_close(impl_->db);
            impl_->db = nullptr;
            throw;
        }
        return;
    }
    sqlite3* db = nullptr;
    // As a URI (every path is one, escaped), so that attach_run can attach
    // a file with URI parameters.
    int rc = sqlite3_open_v2(file_uri(path).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    impl_->db = db;
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        impl_->db = nullptr;
        throw std::runtime_error(fmt::format("results database {}: cannot open: {}", path, msg));
    }
    try {
        // Campaign workers write one file at once: wait for each other.
        sqlite3_busy_timeout(db, Impl::busy_timeout_ms);
        exec(db, path, "PRAGMA foreign_keys = ON");
        register_vector_rows(db, path);
        // The undo records of a batch's savepoints (one per run written in
        // it) in memory: on disk, each page a run changes was written to a
        // temporary file as well.
        exec(db, path, "PRAGMA temp_store = MEMORY");
        impl_->version = schema_version;
        impl_->writer = true;
        // Deferred: a new (empty) file stays empty until its first write,
        // which creates the schema in its own transaction (Impl::begin_write).
        impl_->fresh = access == Access::ReadWriteDeferred && holds_nothing(db, path);
        if (impl_->fresh) return;
        const int found = user_version(db, path);
        refuse_newer(path, found);
        if (found != schema_version) {
            impl_->use_wal();
            upgrade_schema(db, path);
        }
    } catch (...) {
        sqlite3_close(db);
        impl_->db = nullptr;
        throw;
    }
}

namespace {

enum class Moved { All, NotAll, Interrupted };

// Moves every frame of the write-ahead log into the file (a TRUNCATE
// checkpoint) and returns the file to a rollback journal when this is the
// only connection. A reader that still looks at an older state of the file
// holds back the frames written after it: the checkpoint is tried again
// until `wait_ms` have passed (0: once, without waiting). The switch to the
// rollback journal is refused at once while other connections are open;
// the file then stays in WAL mode with every run in the file itself.
Moved finish_wal(sqlite3* db, int wait_ms, const std::atomic<bool>* interrupt) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    sqlite3_busy_timeout(db, wait_ms > 0 ? std::min(wait_ms, 50) : 0);
    for (;;) {
        int log = -1, done = -1;
        const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done);
        // Busy after every frame is in the file: only the log's reset had
        // to wait for a reader of the newest state, which loses nothing.
        if (rc == SQLITE_OK || ((rc & 0xff) == SQLITE_BUSY && log >= 0 && done == log)) break;
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return Moved::NotAll;
        if (interrupt && interrupt->load()) return Moved::Interrupted;
        if (std::chrono::steady_clock::now() >= until) return Moved::NotAll;
    }
    sqlite3_busy_timeout(db, 0);
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    return Moved::All;
}

}  // namespace

ResultsDb::~ResultsDb() {
    if (!impl_ || !impl_->db) return;
    impl_->statements.clear();
    // A writer left without close (an error on the way): whatever no reader
    // holds back goes into the file, without waiting.
    if (impl_->writer && in_wal(impl_->db)) finish_wal(impl_->db, 0, nullptr);
    sqlite3_close(impl_->db);
}

// WAL lets readers look while runs are written. A finished file is one
// self-contained file: a copy of it holds every run, and a read-only
// reader opens it anywhere, with nothing beside it. A reader open at the
// end (a `cellsim results` in another terminal, any SQLite program) must
// not leave the runs in the -wal: so close waits for it to let go of an
// older state, and says so when it does not.
void ResultsDb::close(int wait_ms, const std::atomic<bool>* interrupt) {
    if (!impl_ || !impl_->db) return;
    impl_->statements.clear();
    Moved moved = Moved::All;
    if (impl_->writer && in_wal(impl_->db)) moved = finish_wal(impl_->db, wait_ms, interrupt);
    sqlite3_close(impl_->db);
    impl_->db = nullptr;
    if (moved == Moved::All) return;
    const std::string& p = impl_->path;
    throw std::runtime_error(fmt::format(
        "results database {}: runs written to it are still in {}-wal, not in the file itself: {}. They are safe "
        "there and readers see them, but a copy of {} alone lacks them: keep {}-wal beside it until the next cellsim "
        "command that writes to it (a sweep of the campaign, a run into it) moves them in",
        p, p,
        moved == Moved::Interrupted
            ? "interrupted while waiting for a reader that holds an older state of the file"
            : fmt::format("a reader (a `cellsim results` or `report`, or another SQLite program) held an older state "
                          "of the file for {:g} s",
                          wait_ms / 1000.0),
        p, p));
}

const std::string& ResultsDb::path() const { return impl_->path; }

// Writing to a file that holds runs goes through the write-ahead log, so
// readers never wait for a writer (the switch waits for the first write:
// opening to read a file written fresh changes nothing). A deferred new
// file's first write instead goes through the rollback journal, in one
// transaction with the schema: four syncs (journal twice, its directory,
// the file) against ten for switching the empty file to the log, creating
// the log, committing the schema and the run, and checkpointing on close.
// Either way the run is on disk when the commit returns (synchronous
// FULL), and a crash leaves it absent or whole.
//
// SQLite answers the switch with "database is locked" at once, without
// waiting in the busy handler, when another connection holds certain locks
// of the rollback journal at that moment: so the switch waits here, as long
// as a writer waits for another.
void ResultsDb::Impl::use_wal() {
    if (wal) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
    for (;;) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        // Refused while another connection writes: the file keeps its
        // rollback journal for now, which is as safe.
        if (rc == SQLITE_ROW)
            wal = std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "wal";
        sqlite3_finalize(st);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return;
        if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) break;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    throw std::runtime_error(fmt::format("results database {}: {}", path, sqlite3_errmsg(db)));
}

void ResultsDb::Impl::begin_write() {
    // A file this connection switched to the log holds its schema.
    if (wal || !holds_nothing(db, path)) {
        fresh = false;
        use_wal();
    }
    exec(db, path, "BEGIN IMMEDIATE");
    try {
        // Under the write lock: another process may have created or
        // upgraded the file since this one opened it.
        upgrade_in_transaction(db, path);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

results_detail::Statement& ResultsDb::Impl::statement(const std::string& sql) {
    auto it = statements.find(sql);
    if (it == statements.end())
        it = statements.emplace(sql, std::make_unique<results_detail::Statement>(db, path, sql)).first;
    it->second->reset();  // a use an error cut short left it stepped or bound
    return *it->second;
}

bool ResultsDb::Impl::empty() const {
    if (!fresh) return false;
    if (holds_nothing(db, path)) return true;
    fresh = false;
    return false;
}

}  // namespace cellsim

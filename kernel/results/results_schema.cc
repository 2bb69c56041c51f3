// Opening a results database and creating its schema.
//
// The layout is frozen: plotting scripts and other tools read these tables.
// Add columns or tables only, and raise schema_version when doing so.
#include <stdexcept>

#include <fmt/core.h>

#include "results/db_impl.h"
#include "results/sqlite_statement.h"

namespace cellsim {

using namespace results_detail;

namespace {

constexpr int schema_version = 1;

constexpr const char* schema_sql = R"sql(
CREATE TABLE IF NOT EXISTS run (
    runId      INTEGER PRIMARY KEY AUTOINCREMENT,
    runNumber  INTEGER NOT NULL,
    scenario   TEXT NOT NULL,
    seed       INTEGER NOT NULL,
    startTime  TEXT,
    endTime    TEXT,
    status     TEXT NOT NULL,
    complete   INTEGER NOT NULL,
    stderr     TEXT,
    command    TEXT
);
CREATE TABLE IF NOT EXISTS runAttr (
    runId  INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE,
    name   TEXT NOT NULL,
    value  TEXT
);
CREATE TABLE IF NOT EXISTS runParam (
    runId  INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE,
    name   TEXT NOT NULL,
    value  TEXT
);
CREATE TABLE IF NOT EXISTS scalar (
    runId        INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE,
    moduleName   TEXT NOT NULL,
    scalarName   TEXT NOT NULL,
    scalarValue  REAL,
    derived      INTEGER NOT NULL DEFAULT 0,
    kernel       INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS statistic (
    runId             INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE,
    moduleName        TEXT NOT NULL,
    statName          TEXT NOT NULL,
    count             INTEGER NOT NULL,
    mean              REAL,
    stddev            REAL,
    min               REAL,
    max               REAL,
    sum               REAL,
    timeWeightedMean  REAL
);
CREATE TABLE IF NOT EXISTS vector (
    vectorId    INTEGER PRIMARY KEY AUTOINCREMENT,
    runId       INTEGER NOT NULL REFERENCES run(runId) ON DELETE CASCADE,
    moduleName  TEXT NOT NULL,
    vectorName  TEXT NOT NULL,
    count       INTEGER NOT NULL,
    min         REAL,
    max         REAL,
    sum         REAL
);
CREATE TABLE IF NOT EXISTS vectorData (
    vectorId  INTEGER NOT NULL REFERENCES vector(vectorId) ON DELETE CASCADE,
    simTime   REAL NOT NULL,
    value     REAL
);
CREATE INDEX IF NOT EXISTS runAttr_runId ON runAttr(runId);
CREATE INDEX IF NOT EXISTS runParam_runId ON runParam(runId);
CREATE INDEX IF NOT EXISTS scalar_runId ON scalar(runId);
CREATE INDEX IF NOT EXISTS statistic_runId ON statistic(runId);
CREATE INDEX IF NOT EXISTS vector_runId ON vector(runId);
CREATE INDEX IF NOT EXISTS vectorData_vectorId ON vectorData(vectorId);
)sql";

}  // namespace

ResultsDb::ResultsDb(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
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
        sqlite3_busy_timeout(db, 30000);
        exec(db, path, "PRAGMA foreign_keys = ON");
        exec(db, path, "PRAGMA journal_mode = WAL");
        Statement version(db, path, "PRAGMA user_version");
        version.step();
        int64_t found = version.int64(0);
        version.reset();
        if (found > schema_version)
            throw std::runtime_error(fmt::format("results database {}: schema version {} is newer than this "
                                                 "cellsim's ({})", path, found, schema_version));
        exec(db, path, "BEGIN IMMEDIATE");
        try {
            exec(db, path, schema_sql);
            exec(db, path, fmt::format("PRAGMA user_version = {}", schema_version).c_str());
            exec(db, path, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        sqlite3_close(db);
        impl_->db = nullptr;
        throw;
    }
}

ResultsDb::~ResultsDb() {
    if (impl_ && impl_->db) sqlite3_close(impl_->db);
}

const std::string& ResultsDb::path() const { return impl_->path; }

}  // namespace cellsim

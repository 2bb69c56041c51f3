/*
 * Stores dimensioning results in an SQLite table and loads them back. Writing opens an existing
 * database, then creates the table if needed, empties it and inserts the new rows in one
 * transaction, so a failure on the way leaves the old rows in place. Reading opens the file
 * read-only and takes a missing table as no results. Numbers that may be absent travel as NULL and
 * come back as NaN. The handles sit in small owning types, so an exception at any step still
 * releases them.
 */
#include "campaign/dimension_record.h"

#include <stdexcept>

#include <fmt/core.h>
#include <sqlite3.h>

namespace cellsim::campaign {

const char* const dimension_method_text =
    "a straight line fitted per replication to the target's slack at three values around the crossing (common "
    "seeds), the root where the mean line crosses the target, its interval the values at which the line's "
    "Student-t band holds the target (Fieller)";

namespace {

// Only root, low, high and theoryRoot may be NULL; a row lacking another value fails its insert,
// and with it the whole write. IF NOT EXISTS keeps the columns of a table already there, so a
// change to this list does not reach existing files.
const char* const create_sql = R"(CREATE TABLE IF NOT EXISTS dimension (
    target TEXT NOT NULL,
    param TEXT NOT NULL,
    metric TEXT NOT NULL,
    relation TEXT NOT NULL,
    bound REAL NOT NULL,
    status TEXT NOT NULL,
    root REAL,
    low REAL,
    high REAL,
    level REAL NOT NULL,
    precision REAL NOT NULL,
    theoryRoot REAL,
    theoryMethod TEXT NOT NULL,
    runs INTEGER NOT NULL
))";

class Connection {
public:
    Connection(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* get() const { return db_; }
    // `what` is a fragment that the message completes: "cannot write" becomes "cannot write the
    // dimension rows", followed by SQLite's own text.
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(fmt::format("{}: {} the dimension rows: {}", path_, what, sqlite3_errmsg(db_)));
    }
    void exec(const char* sql, const char* what) const {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(what);
    }

private:
    sqlite3* db_;
    std::string path_;
};

struct Statement {
    sqlite3_stmt* s = nullptr;
    // sqlite3_close refuses to close while a statement is unfinalized, so a Statement has to be
    // declared after its Connection and thus destroyed before it.
    ~Statement() { sqlite3_finalize(s); }
};

// Infinities become NULL as well, so they read back as NaN.
void bind_real(sqlite3_stmt* s, int i, double v) {
    if (std::isfinite(v)) sqlite3_bind_double(s, i, v);
    else sqlite3_bind_null(s, i);
}

double column_real(sqlite3_stmt* s, int i) {
    // sqlite3_column_double gives 0 for NULL, which would pass for a root at 0.
    return sqlite3_column_type(s, i) == SQLITE_NULL ? NAN : sqlite3_column_double(s, i);
}

std::string column_text(sqlite3_stmt* s, int i) {
    // SQLite owns this text and may drop it at the next step, hence the copy into a string.
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

}  // namespace

void record_dimension(const std::string& db_path, const std::vector<DimensionRecord>& rows) {
    sqlite3* raw = nullptr;
    // Without SQLITE_OPEN_CREATE a wrong path is an error rather than a new, empty database.
    const int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Wrapped before `rc` is checked: a failed open usually still yields a handle, which holds the
    // error text and must be closed.
    Connection db(raw, db_path);
    if (rc != SQLITE_OK) db.fail("cannot open it to write");
    sqlite3_busy_timeout(raw, 10000);
    // IMMEDIATE takes the write lock here, waiting up to the 10 s set above. If a later step
    // throws, closing the connection rolls the transaction back.
    db.exec("BEGIN IMMEDIATE", "cannot write");
    db.exec(create_sql, "cannot create");
    db.exec("DELETE FROM dimension", "cannot replace");
    Statement st;
    if (sqlite3_prepare_v2(raw,
                           "INSERT INTO dimension (target, param, metric, relation, bound, status, root, low, high, "
                           "level, precision, theoryRoot, theoryMethod, runs) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?)",
                           -1, &st.s, nullptr) != SQLITE_OK)
        db.fail("cannot write");
    for (const DimensionRecord& r : rows) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(st.s);
        sqlite3_bind_text(st.s, 1, r.target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.s, 2, r.param.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.s, 3, r.metric.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.s, 4, r.at_most ? "<=" : ">=", -1, SQLITE_STATIC);
        sqlite3_bind_double(st.s, 5, r.bound);
        sqlite3_bind_text(st.s, 6, r.status.c_str(), -1, SQLITE_TRANSIENT);
        bind_real(st.s, 7, r.root);
        bind_real(st.s, 8, r.low);
        bind_real(st.s, 9, r.high);
        sqlite3_bind_double(st.s, 10, r.level);
        sqlite3_bind_double(st.s, 11, r.precision);
        bind_real(st.s, 12, r.theory_root);
        sqlite3_bind_text(st.s, 13, r.theory_method.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st.s, 14, r.runs);
        if (sqlite3_step(st.s) != SQLITE_DONE) db.fail("cannot write");
    }
    db.exec("COMMIT", "cannot write");
}

std::vector<DimensionRecord> read_dimension(const std::string& db_path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(db_path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Connection db(raw, db_path);
    if (rc != SQLITE_OK) db.fail("cannot open it to read");
    sqlite3_busy_timeout(raw, 10000);
    Statement st;
    if (sqlite3_prepare_v2(db.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'dimension'", -1,
                           &st.s, nullptr) != SQLITE_OK)
        db.fail("cannot read");
    // No such table means that no dimensioning was recorded, which is not an error.
    if (sqlite3_step(st.s) != SQLITE_ROW) return {};
    Statement rows;
    // Rowids follow the order of insertion, since the writer fills an emptied table.
    if (sqlite3_prepare_v2(db.get(),
                           "SELECT target, param, metric, relation, bound, status, root, low, high, level, precision, "
                           "theoryRoot, theoryMethod, runs FROM dimension ORDER BY rowid",
                           -1, &rows.s, nullptr) != SQLITE_OK)
        db.fail("cannot read");
    std::vector<DimensionRecord> out;
    while (sqlite3_step(rows.s) == SQLITE_ROW) {
        DimensionRecord r;
        r.target = column_text(rows.s, 0);
        r.param = column_text(rows.s, 1);
        r.metric = column_text(rows.s, 2);
        r.at_most = column_text(rows.s, 3) != ">=";
        r.bound = column_real(rows.s, 4);
        r.status = column_text(rows.s, 5);
        r.root = column_real(rows.s, 6);
        r.low = column_real(rows.s, 7);
        r.high = column_real(rows.s, 8);
        r.level = column_real(rows.s, 9);
        r.precision = column_real(rows.s, 10);
        r.theory_root = column_real(rows.s, 11);
        r.theory_method = column_text(rows.s, 12);
        r.runs = sqlite3_column_int64(rows.s, 13);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace cellsim::campaign

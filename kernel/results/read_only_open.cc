#include "results/read_only_open.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

namespace cellsim::results_detail {

namespace {

namespace fs = std::filesystem;

// Bytes 18 and 19 of the header (file format write and read versions) are
// 2 in WAL mode.
bool in_wal_mode(const std::string& path) {
    // A file shorter than 20 bytes fails the read and counts as not WAL.
    std::ifstream in(path, std::ios::binary);
    char header[20] = {};
    return in.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

// A size that cannot be read counts as content, which keeps open_read_only from treating a log it
// cannot inspect as empty.
bool has_content(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec) && (fs::file_size(path, ec) > 0 || ec);
}

// Opens and makes the first read, which is where a WAL file needs its -shm;
// SQLITE_OK or the error code, with the message in `message`.
int try_open(const std::string& name, int flags, sqlite3** db, std::string& message) {
    int rc = sqlite3_open_v2(name.c_str(), db, flags, nullptr);
    if (rc == SQLITE_OK) {
        // Campaign workers write one file at once: wait for each other.
        sqlite3_busy_timeout(*db, 30000);
        rc = sqlite3_exec(*db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        // The message is copied before the close, since SQLite owns its text. A failed open
        // usually still yields a handle that must be closed; it is null only when memory ran out.
        message = *db ? sqlite3_errmsg(*db) : "out of memory";
        sqlite3_close(*db);
        *db = nullptr;
    }
    return rc;
}

// A writer killed in the middle of a write (a run's first one, say) leaves
// its rollback journal: the file holds half a write until the journal is
// played back, which a read-only connection cannot do. Where the file and
// its directory can be written, a read-write connection plays it back
// (what any writer does first), restoring the file as it was before that
// write; elsewhere the error says what is left and what to do.
void roll_back_journal(const std::string& path) {
    const std::string journal = path + "-journal";
    sqlite3* db = nullptr;
    std::string message;
    if (try_open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, &db, message) != SQLITE_OK)
        throw std::runtime_error(fmt::format(
            "results database {}: its writer was stopped in the middle of a write and left {}, which must be played "
            "back before the file can be read, and that needs to write {} and its directory ({}); read it once where "
            "it can be written (any cellsim command plays the journal back there), or copy both files to a directory "
            "that can be written and read the copy",
            path, journal, path, message));
    sqlite3_close(db);
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) == 0 && !ec)
        throw std::runtime_error(fmt::format(
            "results database {}: its writer was stopped during its first write, before any run was recorded (the "
            "unfinished write, in {}, is now undone): the file holds nothing to read",
            path, journal));
}

}  // namespace

std::string file_uri(const std::string& path) {
    std::string uri = "file:";
    // Unsigned, so that bytes above 127 format as two hex digits: a UTF-8 é becomes %C3%A9, and a
    // space %20.
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '.' || c == '_' || c == '~' || c == '-';
        if (plain) uri += static_cast<char>(c);
        else uri += fmt::format("%{:02X}", c);
    }
    return uri;
}

sqlite3* open_read_only(const std::string& path) {
    sqlite3* db = nullptr;
    std::string message;
    int rc = try_open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &db, message);
    if ((rc & 0xff) == SQLITE_READONLY && has_content(path + "-journal")) {
        roll_back_journal(path);
        rc = try_open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, &db, message);
    }
    if (rc == SQLITE_OK) return db;
    const int primary = rc & 0xff;
    if ((primary != SQLITE_READONLY && primary != SQLITE_CANTOPEN) || !in_wal_mode(path))
        throw std::runtime_error(fmt::format("results database {}: cannot open: {}", path, message));
    const std::string wal = path + "-wal", shm = path + "-shm";
    std::error_code ec;
    if (!has_content(wal) && !fs::exists(shm, ec)) {
        std::string again;
        const std::string uri = file_uri(fs::absolute(path, ec).string()) + "?immutable=1";
        if (try_open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, &db, again) == SQLITE_OK)
            return db;
        throw std::runtime_error(fmt::format("results database {}: cannot open: {}", path, again));
    }
    const bool pending = has_content(wal);
    throw std::runtime_error(fmt::format(
        "results database {}: cannot be read in this directory: it is in WAL mode{}, and reading it needs {}, "
        "which cannot be made or written here ({}); copy it{} to a directory that can be written and read it there",
        path,
        pending ? fmt::format(", with runs in {} not yet in the file (its writer is at work, or was stopped before "
                              "it closed)",
                              wal)
                : "",
        shm, message, pending ? " with " + wal : ""));
}

}  // namespace cellsim::results_detail

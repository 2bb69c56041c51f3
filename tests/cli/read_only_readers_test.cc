// Reading results where nothing may be written: a finished database is one
// self-contained file that `results` and `export` read in a read-only
// directory, leaving nothing beside it; a file still in WAL mode is read
// where it can be and refused with a clear error where it cannot.
//
// Permissions do not bite as root: there the readers run as the user
// nobody (setpriv), or the test is skipped saying why.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "killed_writer.h"
#include "run_cellsim.h"

using namespace cellsim_test;
namespace fs = std::filesystem;

namespace {

const std::string fixtures = CELLSIM_TEST_FIXTURES;
const char* setpriv = "/usr/bin/setpriv";

// Runs cellsim in `dir` as a user who cannot write there once it is made
// read-only: this user, or nobody when this user is root.
Outcome read_as_other(const std::vector<std::string>& args, const std::string& dir) {
    if (geteuid() != 0) return run_cellsim(args, in_dir(dir));
    std::vector<std::string> a{"--reuid=65534", "--regid=65534", "--clear-groups", CELLSIM_EXE};
    a.insert(a.end(), args.begin(), args.end());
    return run_program(setpriv, a, in_dir(dir));
}

// Why a read-only directory cannot be shown here, or empty.
std::string no_read_only_directory(const std::string& dir) {
    if (geteuid() != 0) return "";
    if (!fs::exists(setpriv)) return "running as root, and no setpriv to read as another user";
    if (read_as_other({"--version"}, dir).status != 0) return "running as root, and nobody cannot run cellsim here";
    return "";
}

std::vector<std::string> beside(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string journal_mode(const std::string& db) {
    sqlite3* c = nullptr;
    sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c, "PRAGMA journal_mode", -1, &st, nullptr);
    std::string mode = sqlite3_step(st) == SQLITE_ROW ? (const char*)sqlite3_column_text(st, 0) : "";
    sqlite3_finalize(st);
    sqlite3_close(c);
    return mode;
}

void exec(sqlite3* c, const char* sql) { ASSERT_EQ(sqlite3_exec(c, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

// A copy of `from` at `to`, switched to WAL mode, and the connection that did it.
sqlite3* wal_copy(const std::string& from, const std::string& to) {
    fs::copy_file(from, to);
    sqlite3* c = nullptr;
    EXPECT_EQ(sqlite3_open(to.c_str(), &c), SQLITE_OK);
    exec(c, "PRAGMA journal_mode = WAL");
    return c;
}

// A directory holding copies of `files` (from `from`), made read-only;
// writable again when the test ends, so it can be removed.
struct ReadOnlyDir {
    std::string path;
    ReadOnlyDir(const std::string& name, const std::string& from, const std::vector<std::string>& files)
        : path(fresh_dir(name)) {
        for (const std::string& f : files) fs::copy_file(from + "/" + f, path + "/" + f);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    ~ReadOnlyDir() { fs::permissions(path, fs::perms::owner_write, fs::perm_options::add); }
};

class ReadOnlyReaders : public testing::Test {
protected:
    // One finished run and one finished sweep, in a directory of the test's
    // own (ctest runs the tests of this suite at once).
    void SetUp() override {
        made_ = fresh_dir(std::string("readonly_made_") +
                          testing::UnitTest::GetInstance()->current_test_info()->name());
        const Outcome run = run_cellsim({"run", fixtures + "/tarq_tiny.toml", "--out", "run.db", "--console", "none"},
                                        in_dir(made_));
        ASSERT_EQ(run.status, 0) << run.err;
        const Outcome sweep = run_cellsim({"sweep", fixtures + "/tarq_tiny.toml", "--out", "sweep.db", "--quiet",
                                           "--reps", "2", "--vary", "net.queue.Network Grid Size=1,2"},
                                          in_dir(made_));
        ASSERT_EQ(sweep.status, 0) << sweep.err;
    }
    std::string made_;
};

}  // namespace

// The writers leave one file in rollback-journal mode: nothing beside it.
TEST_F(ReadOnlyReaders, FinishedDatabasesAreOneFile) {
    for (const char* db : {"run.db", "sweep.db"}) {
        EXPECT_FALSE(fs::exists(made_ + "/" + db + "-wal")) << db;
        EXPECT_FALSE(fs::exists(made_ + "/" + db + "-shm")) << db;
        EXPECT_EQ(journal_mode(made_ + "/" + db), "delete") << db;
    }
}

// `results` and `export` read a finished database copied into a read-only
// directory as they read it where it was made, `report` makes its page of
// it, and nothing appears beside it.
TEST_F(ReadOnlyReaders, ReadAFinishedDatabaseInAReadOnlyDirectory) {
    for (const char* db : {"run.db", "sweep.db"}) {
        ReadOnlyDir ro(std::string("readonly_") + db, made_, {db});
        if (std::string why = no_read_only_directory(ro.path); !why.empty()) GTEST_SKIP() << why;
        for (const char* command : {"results", "export"}) {
            const Outcome want = run_cellsim({command, db}, in_dir(made_));
            ASSERT_EQ(want.status, 0) << want.err;
            const Outcome got = read_as_other({command, db}, ro.path);
            EXPECT_EQ(got.status, 0) << db << " " << command << ": " << got.err;
            EXPECT_EQ(got.out, want.out) << db << " " << command;
        }
        // The report reads it too (its page goes to a directory the reader can write).
        const std::string pages = fresh_dir(std::string("readonly_pages_") + db);
        fs::permissions(pages, fs::perms::all);
        const Outcome page = read_as_other({"report", db, "--out", pages + "/page.html", "--no-theory"}, ro.path);
        EXPECT_EQ(page.status, 0) << db << " report: " << page.err;
        EXPECT_TRUE(fs::exists(pages + "/page.html")) << db;
        EXPECT_EQ(beside(ro.path), std::vector<std::string>{db});
    }
}

// A file an earlier release finished is in WAL mode with nothing beside it:
// every run is in the file, so it is read in a read-only directory too.
TEST_F(ReadOnlyReaders, ReadAnEarlierReleasesWalFileInAReadOnlyDirectory) {
    const std::string name = "old ?%41#.db";  // no character is taken as part of a URI
    const std::string dir = fresh_dir("readonly_earlier");
    sqlite3_close(wal_copy(made_ + "/sweep.db", dir + "/" + name));
    ASSERT_EQ(beside(dir), std::vector<std::string>{name});
    ReadOnlyDir ro("readonly_earlier_ro", dir, {name});
    if (std::string why = no_read_only_directory(ro.path); !why.empty()) GTEST_SKIP() << why;
    const Outcome want = run_cellsim({"export", "sweep.db"}, in_dir(made_));
    const Outcome got = read_as_other({"export", name}, ro.path);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
    EXPECT_EQ(beside(ro.path), std::vector<std::string>{name});
}

// Runs still in the -wal of a writer that did not close (here: one run
// deleted and not checkpointed) are read where the directory can be
// written, and refused with the reason where it cannot, never left out.
TEST_F(ReadOnlyReaders, PendingWalIsReadWhereItCanBeAndRefusedWhereNot) {
    const std::string dir = fresh_dir("readonly_pending");
    sqlite3* c = wal_copy(made_ + "/sweep.db", dir + "/live.db");
    exec(c, "PRAGMA wal_autocheckpoint = 0");
    exec(c, "PRAGMA foreign_keys = ON");
    exec(c, "DELETE FROM run WHERE runId = (SELECT max(runId) FROM run)");
    // The files as a killed writer leaves them: the database and its -wal.
    const std::string copy = fresh_dir("readonly_pending_copy");
    fs::copy_file(dir + "/live.db", copy + "/p.db");
    fs::copy_file(dir + "/live.db-wal", copy + "/p.db-wal");
    sqlite3_close(c);

    {
        ReadOnlyDir ro("readonly_pending_ro", copy, {"p.db", "p.db-wal"});
        if (std::string why = no_read_only_directory(ro.path); !why.empty()) GTEST_SKIP() << why;
        for (const char* command : {"results", "export"}) {
            const Outcome got = read_as_other({command, "p.db"}, ro.path);
            EXPECT_EQ(got.status, 2) << command;
            EXPECT_NE(got.err.find("results database p.db: cannot be read in this directory: it is in WAL mode, with "
                                   "runs in p.db-wal not yet in the file"),
                      std::string::npos)
                << got.err;
            EXPECT_NE(got.err.find("copy it with p.db-wal to a directory that can be written"), std::string::npos)
                << got.err;
        }
        EXPECT_EQ(beside(ro.path), (std::vector<std::string>{"p.db", "p.db-wal"}));
    }
    const Outcome whole = run_cellsim({"results", "sweep.db"}, in_dir(made_));
    const Outcome pending = run_cellsim({"results", "p.db"}, in_dir(copy));
    EXPECT_EQ(pending.status, 0) << pending.err;
    EXPECT_NE(whole.out.find("sweep.db: 4 runs"), std::string::npos) << whole.out;
    EXPECT_NE(pending.out.find("p.db: 3 runs"), std::string::npos) << pending.out;
}

// A writer killed during its first write leaves a rollback journal that a
// reader cannot play back without writing: in a read-only directory the
// error says so and what to do; nothing is changed there.
TEST(ReadOnlyKilledWriter, AJournalLeftByAKilledWriterIsNamedWhereItCannotBePlayedBack) {
    const std::string dir = fresh_dir("readonly_killed_writer");
    killed_during_first_write(dir + "/k.db", dir + "/live.db");
    ReadOnlyDir ro("readonly_killed_writer_ro", dir, {"k.db", "k.db-journal"});
    if (std::string why = no_read_only_directory(ro.path); !why.empty()) GTEST_SKIP() << why;
    const Outcome got = read_as_other({"results", "k.db"}, ro.path);
    EXPECT_EQ(got.status, 2);
    EXPECT_NE(got.err.find("results database k.db: its writer was stopped in the middle of a write and left "
                           "k.db-journal, which must be played back before the file can be read"),
              std::string::npos)
        << got.err;
    EXPECT_EQ(beside(ro.path), (std::vector<std::string>{"k.db", "k.db-journal"}));
}

// What a command leaves must be whole, and only where it was asked to be:
// a finished results file holds its runs although a reader has it open; a
// campaign is one campaign whatever path names it; a refused output leaves
// nothing behind and a written one keeps its hard links; an output that
// could not be written whole fails the command.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_cellsim.h"

using namespace cellsim_test;
namespace fs = std::filesystem;

namespace {

const std::string fixtures = CELLSIM_TEST_FIXTURES;
const std::string tiny = fixtures + "/tarq_tiny.toml";

void exec(sqlite3* c, const char* sql) { ASSERT_EQ(sqlite3_exec(c, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

int64_t count_runs(sqlite3* c) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(c, "SELECT count(*) FROM run", -1, &st, nullptr);
    const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// The runs in a copy of the file alone (no -wal beside it): what a user who
// copies a finished file gets.
int64_t runs_in_a_copy(const std::string& db, const std::string& dir) {
    const std::string copy = dir + "/copy.db";
    fs::remove(copy);
    fs::copy_file(db, copy);
    sqlite3* c = nullptr;
    sqlite3_open_v2(copy.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
    const int64_t n = count_runs(c);
    sqlite3_close(c);
    return n;
}

// A reader that has the file open in WAL mode, as `cellsim results` or an
// SQLite program in another terminal has while a sweep ends.
struct OpenReader {
    sqlite3* c = nullptr;
    explicit OpenReader(const std::string& db) {
        // The file as a writer killed earlier leaves it: in WAL mode.
        sqlite3* w = nullptr;
        sqlite3_open(db.c_str(), &w);
        exec(w, "PRAGMA journal_mode = WAL");
        sqlite3_close(w);
        sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr);
        EXPECT_GT(count_runs(c), 0);
    }
    ~OpenReader() { sqlite3_close(c); }
};

TEST(WholeOutputs, ASweepEndingWithAReaderOpenHasEveryRunInTheFile) {
    const std::string dir = fresh_dir("whole_sweep_reader");
    const std::string db = dir + "/c.db";
    ASSERT_EQ(run_cellsim({"sweep", tiny, "--reps", "2", "--out", db, "--quiet"}).status, 0);
    OpenReader reader(db);
    const Outcome o = run_cellsim({"sweep", tiny, "--reps", "5", "--out", db, "--quiet"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(runs_in_a_copy(db, dir), 5);
    EXPECT_EQ(count_runs(reader.c), 5);
}

TEST(WholeOutputs, ARunIntoAFileAReaderHoldsHasItsRunInTheFile) {
    const std::string dir = fresh_dir("whole_run_reader");
    const std::string db = dir + "/r.db";
    ASSERT_EQ(run_cellsim({"run", tiny, "--out", db, "--console", "none", "--quiet"}).status, 0);
    OpenReader reader(db);
    const Outcome o = run_cellsim({"run", tiny, "--out", db, "--console", "none", "--quiet", "--seed", "2"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(runs_in_a_copy(db, dir), 2);
}

// The lock of a campaign is its file's, whatever link names it: a sweep
// through a link meets the lock a sweep of the file itself holds.
TEST(WholeOutputs, ASweepThroughALinkMeetsTheCampaignsLock) {
    const std::string dir = fresh_dir("whole_link_lock");
    ASSERT_EQ(run_cellsim({"sweep", tiny, "--reps", "1", "--out", dir + "/c.db", "--quiet"}).status, 0);
    fs::create_symlink("c.db", dir + "/link.db");
    // As a sweep of c.db holds it (a finished campaign leaves no c.runs).
    fs::create_directory(dir + "/c.runs");
    const int held = open((dir + "/c.runs").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const Outcome o = run_cellsim({"sweep", tiny, "--reps", "3", "--out", dir + "/link.db", "--quiet"});
    close(held);
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_NE(o.err.find("another cellsim sweep or collect is working on this campaign"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir + "/link.runs"));
    // Free again: the sweep through the link extends the one campaign.
    EXPECT_EQ(run_cellsim({"sweep", tiny, "--reps", "3", "--out", dir + "/link.db", "--quiet"}).status, 0);
    EXPECT_EQ(runs_in_a_copy(dir + "/c.db", dir), 3);
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WholeOutputs, ARefusedPageLeavesNothingAndAWrittenOneKeepsItsHardLinks) {
    const std::string dir = fresh_dir("whole_pages");
    const std::string db = dir + "/r.db";
    ASSERT_EQ(run_cellsim({"run", tiny, "--out", db, "--console", "none", "--quiet"}).status, 0);
    fs::create_directory(dir + "/page.html");
    const std::vector<std::string> before = names_in(dir);
    EXPECT_EQ(run_cellsim({"report", db, "--no-theory", "--out", dir + "/page.html"}).status, 2);
    EXPECT_EQ(run_cellsim({"capacity", "--report", dir + "/page.html"}).status, 2);
    EXPECT_EQ(names_in(dir), before);

    std::ofstream(dir + "/a.html") << "old\n";
    fs::create_hard_link(dir + "/a.html", dir + "/b.html");
    const Outcome o = run_cellsim({"report", db, "--no-theory", "--out", dir + "/a.html"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fs::hard_link_count(dir + "/a.html"), 2u);
    EXPECT_NE(read_file(dir + "/b.html").find("<!DOCTYPE html>"), std::string::npos);
}

// cellsim with standard output a pipe whose reader has gone, SIGPIPE
// ignored (as a program that started it may have left it): the write
// fails with EPIPE instead of ending the process.
Outcome with_closed_stdout(const std::vector<std::string>& args, const std::string& dir) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    close(p[0]);
    const std::string err_file = dir + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_IGN);
        dup2(p[1], 1);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<std::string> copy = args;
        std::vector<char*> argv{const_cast<char*>(CELLSIM_EXE)};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(CELLSIM_EXE, argv.data());
        _exit(127);
    }
    close(p[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    Outcome o;
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    o.err = read_file(err_file);
    return o;
}

TEST(WholeOutputs, WriteErrorsOnStandardOutputAndTheConsoleFailTheCommand) {
    const std::string dir = fresh_dir("whole_write_errors");
    Outcome json = with_closed_stdout({"run", tiny, "--out", "r.db", "--console", "none", "--json", "--quiet"}, dir);
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.err.find("cellsim run: cannot write standard output"), std::string::npos) << json.err;
    Outcome table = with_closed_stdout({"export", "r.db"}, dir);
    EXPECT_EQ(table.status, 1);
    EXPECT_NE(table.err.find("cannot write standard output"), std::string::npos) << table.err;

    // A console of about 12 MB against a file size limit of 1 MB or less
    // (the shell's unit), which the results file stays well under.
    const Outcome console = run_program(
        "/bin/sh",
        {"-c", std::string("ulimit -f 1024; trap '' XFSZ; exec ") + CELLSIM_EXE + " run " + tiny +
                   " --out big.db --console console.txt --quiet --set simulation.duration=1000000"},
        in_dir(dir));
    EXPECT_EQ(console.status, 1) << console.err;
    EXPECT_NE(console.err.find("run: the console file console.txt could not be written whole: File too large"),
              std::string::npos)
        << console.err;
    EXPECT_EQ(run_cellsim({"results", dir + "/big.db"}).status, 0);  // the run itself is recorded
}

TEST(WholeOutputs, CollectOfAMissingPathMakesNothing) {
    const std::string dir = fresh_dir("whole_collect_missing");
    EXPECT_EQ(run_cellsim({"collect", dir + "/none.db"}).status, 2);
    EXPECT_TRUE(names_in(dir).empty());
}

}  // namespace

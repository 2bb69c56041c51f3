// The results database: one SQLite file per run or per campaign.
//
// Tables (child tables reference run(runId) with ON DELETE CASCADE):
//   run        (runId, runNumber, scenario, seed, startTime, endTime, status, complete, stderr, command, warnings)
//   runAttr    (runId, name, value)      library versions, command line, host, ...
//   runParam   (runId, name, value)      campaign parameters of the run
//   scalar     (runId, moduleName, scalarName, scalarValue, derived, kernel)
//   statistic  (runId, moduleName, statName, count, mean, stddev, min, max, sum, timeWeightedMean)
//   vector     (vectorId, runId, moduleName, vectorName, count, min, max, sum)
//   vectorData (vectorId, simTime, value)
//   runMessage (runId, kind, moduleName, simTime, text)  every message, warning and error of the run
// run also has `warnings`: how many runMessage rows are not breakpoints, and
// `wholeRunNames` (schema version 3): 1 where plain names cover the whole
// run, 0 for runs of earlier releases, whose kernel values under plain
// names cover the window of a warm-up.
// NaN is stored as NULL and read back as NaN; infinities are stored as such.
// Each run is written in one transaction, so a run is either absent or
// complete as recorded; complete = 1 only for status "completed" (an
// interrupted or failed run has complete = 0 whatever RunRecord says).
// Foreign keys are on, the journal is WAL while the file is written and
// writers wait up to 30 s for each other, so several processes may write
// one file; a writer that finishes (close) moves every run into the file
// itself and, when no other connection is open, returns it to a rollback
// journal, so a finished file is one file a reader opens read-only
// anywhere, or a copy of it holds every run (kernel/results/read_only_open.h
// tells how a file left in WAL is read).
// The file carries its schema version (PRAGMA user_version): opening an
// older file upgrades it in place, a newer one is refused
// (kernel/results/results_schema.cc).
#ifndef CELLSIM_RESULTS_DB_H
#define CELLSIM_RESULTS_DB_H

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/api/kernel_export.h"
#include "cellsim/simulation.h"

namespace cellsim {

struct RunRecord {
    int64_t run_number = 0;  // readable number within a campaign; 0 for a single run
    std::string scenario;    // path of the scenario file
    uint64_t seed = 0;
    std::string start_time;  // wall clock, ISO 8601 UTC
    std::string end_time;
    std::string status;  // run_status_name(), or "crashed", "timeout", "signal"
    bool complete = false;
    std::string stderr_text;  // kept for failed runs
    std::string command;      // a command line that reproduces the run
    int64_t warnings = 0;     // read back: the run's messages other than breakpoints
    // Read back: false for a run of an earlier release (results schema
    // version 2 or older), whose kernel scalars and statistic summaries
    // under plain names cover the window when it had a warm-up; every run
    // this release writes has plain names over the whole run.
    bool whole_run_names = true;
    std::vector<std::pair<std::string, std::string>> attrs;   // runAttr
    std::vector<std::pair<std::string, std::string>> params;  // runParam
};

// A run as read back: its runId and record (attrs and params included).
struct RunRow {
    int64_t run_id = 0;
    RunRecord record;
};

// One row of the scalar table. `value` is NaN where the file holds NULL.
struct ScalarRow {
    std::string module;
    std::string name;
    double value = 0;
    bool derived = false;
    bool kernel = false;
};

// Derived values stored beside a run's scalars.
struct DerivedScalar {
    std::string module;
    std::string name;
    double value;
};

// The messages a run's record counts in run.warnings: every one but
// breakpoint hits.
CELLSIM_EXPORT int64_t counted_messages(const std::vector<MessageRecord>& messages);

class CELLSIM_EXPORT ResultsDb {
public:
    // Opens for writing (creating the schema, or upgrading an older
    // file's), or for reading only: then the file must exist and be a
    // cellsim database (a 0-byte file or another program's SQLite file is
    // refused), and nothing in it is changed, so a read-only or shared file
    // can be read (beside a file still in WAL mode, SQLite may leave its
    // -wal and -shm where the directory can be written; a write a killed
    // writer left half done in its -journal is undone first where the file
    // can be written, as any writer would). Throws
    // std::runtime_error with the path and what is wrong (SQLite's message), and on a file of a later schema
    // version. ReadWriteDeferred is ReadWrite for a file that holds
    // something; a new (empty) file it leaves empty until the first write,
    // which creates the schema in its own transaction through the rollback
    // journal: four syncs instead of ten, as durable and as atomic. For a
    // single run's file (`cellsim run`, a campaign worker's).
    enum class Access { ReadWrite, ReadOnly, ReadWriteDeferred };
    explicit ResultsDb(const std::string& path, Access access = Access::ReadWrite);
    // Without close: the runs are moved into the file where no reader is in
    // the way, without waiting.
    ~ResultsDb();
    ResultsDb(const ResultsDb&) = delete;
    ResultsDb& operator=(const ResultsDb&) = delete;

    // Commits are not synced to disk from here on: a write is as atomic
    // and survives this program's crash, but not the system's. For a
    // scratch file that is copied elsewhere once written (a campaign
    // worker's, which the sweep merges only after the worker ended).
    void skip_syncs();

    // Whether each commit waits until the file is on disk (the default). A
    // commit without it is as atomic and survives this program's crash; the
    // next commit with it puts everything committed before on disk too, so
    // several transactions can share one sync.
    void sync_each_commit(bool sync);

    // Writes one run in one transaction; returns its runId. The runs in
    // `replaces` are deleted in the same transaction, so a crash leaves
    // either the old runs or the new one, never both.
    int64_t write_run(const RunRecord& run, const RunResults& results, const std::vector<DerivedScalar>& derived = {},
                      const std::vector<int64_t>& replaces = {});

    // A run of another results file of this build's layout (a campaign
    // worker's), attached to this database's connection for copy_run: its
    // record and what a merge computes from (its own scalars, its messages)
    // are read; its rows are copied inside SQLite, never read out.
    struct RunSource {
        std::string schema;                 // the name the file is attached under
        int64_t run_id = 0;                 // its first run
        RunRecord record;                   // its runParam rows left out
        std::vector<ScalarRecord> scalars;  // derived ones left out
        std::vector<MessageRecord> messages;
        int64_t first_vector = 0, vectors = 0;  // the run's vectors: ids first_vector.. in one range
    };
    // Files attached at once: each stays attached until the transaction
    // that copied it has ended (in a batch, the batch's end; SQLite
    // attaches at most ten).
    static constexpr size_t max_attached_runs = 8;
    // Attaches the results file at `path` and reads its first run. nullopt
    // when it is not one copy_run takes (missing, empty, of another layout
    // version, beside a -wal or -journal, without a run, its vectors' ids
    // not one range, unreadable) or max_attached_runs files are attached in
    // the open batch: read it, and write_run, instead.
    std::optional<RunSource> attach_run(const std::string& path);
    // write_run of `run` with the source's messages, its own scalars,
    // statistics and vectors (as stored there, row for row and in order)
    // and `derived`; returns the new runId.
    int64_t copy_run(const RunRecord& run, const RunSource& source, const std::vector<DerivedScalar>& derived = {},
                     const std::vector<int64_t>& replaces = {});

    // Deletes a run and everything under it.
    void delete_run(int64_t run_id);

    // Many writes in one transaction: one commit, and one sync, for all of
    // them. A write_run or delete_run that fails inside it undoes only its
    // own part; nothing of the batch is kept without commit(), so a crash
    // leaves all of its runs or none. One batch at a time per database.
    // A batch of `adds_only` writes (no run replaced or deleted) checks its
    // rows' references once per parent instead of row by row, as a single
    // write that only adds does; a write_run or copy_run with `replaces`,
    // or a delete_run, in it throws std::logic_error.
    class Batch {
    public:
        explicit Batch(ResultsDb& db, bool adds_only = false);
        ~Batch();  // rolls back what was not committed
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        void commit();

    private:
        void end();  // after the transaction: references checked row by row again
        ResultsDb& db_;
        bool adds_only_;
        bool open_ = true;
    };

    // Finishes a writer's work and closes the file: every run written
    // through the write-ahead log is moved into the file itself (a
    // checkpoint, which waits up to `wait_ms` for readers still looking at
    // an older state of the file, or until `interrupt` is set), then the
    // file goes back to a rollback journal if no other connection has it
    // open (an open reader keeps it in WAL mode, with an empty -wal). When
    // the runs cannot all be moved in, throws std::runtime_error saying
    // so: they are safe in the -wal file beside it, and the next writer's
    // close moves them in. The file is closed either way; only the
    // destructor may follow.
    void close(int wait_ms = 30000, const std::atomic<bool>* interrupt = nullptr);

    // Reading back. Rows come in the order they were written; NULL reads
    // as NaN.
    std::vector<RunRow> list_runs() const;  // by runId
    // The same one run at a time, none kept: for files of many runs.
    void for_each_run(const std::function<void(RunRow&&)>& f) const;
    std::optional<RunRow> read_run(int64_t run_id) const;
    std::vector<ScalarRow> read_scalars(int64_t run_id) const;
    std::vector<StatisticRecord> read_statistics(int64_t run_id) const;
    std::vector<MessageRecord> read_messages(int64_t run_id) const;  // in the order reported
    // With their data; `module` non-empty: only that module's vectors.
    std::vector<VectorRecord> read_vectors(int64_t run_id, const std::string& module = {}) const;

    const std::string& path() const;

    struct Impl;  // kernel/results/db_impl.h

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace cellsim

#endif

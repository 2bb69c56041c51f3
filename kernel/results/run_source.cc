// Attaching another results file for ResultsDb::copy_run: a campaign
// worker's run goes into the campaign database by INSERT ... SELECT from
// the attached file, without reading its rows out and binding them again.
// What the merge computes from (the record, the run's own scalars, its
// messages) is read here; the checks decide which files may be copied so
// (a file of this layout, consistent on disk), the others are read and
// written back as before.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "results/db_impl.h"
#include "results/read_only_open.h"
#include "results/results_schema.h"
#include "results/sqlite_statement.h"

namespace cellsim {

using namespace results_detail;

namespace {

// A results file that can be attached as it is: a regular file, of this
// build's layout (the user_version its header holds, bytes 60-63,
// big-endian), with no journal or log a killed writer left beside it
// (the reading path undoes or reads those as a reader must). Looked at
// without SQLite, so a file that cannot be copied is never attached (one
// read inside a batch stays attached until the batch ends).
bool copyable(const std::string& path) {
    struct stat st {};
    for (const char* suffix : {"-wal", "-journal"})
        if (stat((path + suffix).c_str(), &st) == 0 || errno != ENOENT) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char header[100];
    const bool read_whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                            pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    close(fd);
    if (!read_whole) return false;
    const int64_t version = (int64_t{header[60]} << 24) | (int64_t{header[61]} << 16) | (int64_t{header[62]} << 8) |
                            header[63];
    return version == schema_version;
}

// The source's first run as ResultsDb::list_runs reads it, without its
// runParam rows (a worker's run has none: the campaign gives its own),
// and whether its vectors hold ids of one range and as many rows as their
// counts say (copy_run moves the range and copies the counts); false when
// it holds no run or its vectors are not so.
bool read_source(sqlite3* db, const std::string& path, ResultsDb::RunSource& src) {
    const std::string& in = src.schema;
    {
        Statement run(db, path,
                      "SELECT runId, runNumber, scenario, seed, startTime, endTime, status, complete, stderr, "
                      "command, warnings, wholeRunNames FROM " +
                          in + ".run ORDER BY runId LIMIT 1");
        if (!run.step()) return false;
        src.run_id = run.int64(0);
        RunRecord& rec = src.record;
        rec.run_number = run.int64(1);
        rec.scenario = run.text(2);
        rec.seed = static_cast<uint64_t>(run.int64(3));
        rec.start_time = run.text(4);
        rec.end_time = run.text(5);
        rec.status = run.text(6);
        rec.complete = run.int64(7) != 0;
        rec.stderr_text = run.text(8);
        rec.command = run.text(9);
        rec.warnings = run.int64(10);
        rec.whole_run_names = run.int64(11) != 0;
    }
    int64_t message_rows = 0;
    {
        Statement vectors(db, path,
                          "SELECT min(vectorId), max(vectorId), count(*), total(count), (SELECT count(*) FROM " + in +
                              ".runMessage WHERE runId = ?1) FROM " + in + ".vector WHERE runId = ?1");
        vectors.bind(1, src.run_id).step();
        src.first_vector = vectors.int64(0);
        src.vectors = vectors.int64(2);
        message_rows = vectors.int64(4);
        const int64_t last = vectors.int64(1);
        const double rows = vectors.real(3);
        if (src.vectors > 0) {
            if (last - src.first_vector + 1 != src.vectors) return false;
            Statement data(db, path, "SELECT count(*) FROM " + in + ".vectorData WHERE vectorId BETWEEN ? AND ?");
            data.bind(1, src.first_vector).bind(2, last).step();
            if (static_cast<double>(data.int64(0)) != rows) return false;
        }
    }
    Statement attrs(db, path, "SELECT name, value FROM " + in + ".runAttr WHERE runId = ? ORDER BY rowid");
    attrs.bind(1, src.run_id);
    while (attrs.step()) src.record.attrs.emplace_back(attrs.text(0), attrs.text(1));
    Statement scalars(db, path,
                      "SELECT moduleName, scalarName, scalarValue, kernel FROM " + in +
                          ".scalar WHERE runId = ? AND derived = 0 ORDER BY rowid");
    scalars.bind(1, src.run_id);
    while (scalars.step())
        src.scalars.push_back({scalars.text(0), scalars.text(1), scalars.real(2), scalars.int64(3) != 0});
    if (message_rows == 0) return true;
    Statement messages(
        db, path, "SELECT simTime, moduleName, kind, text FROM " + in + ".runMessage WHERE runId = ? ORDER BY rowid");
    messages.bind(1, src.run_id);
    while (messages.step()) {
        MessageRecord m{messages.real(0), messages.text(1), messages.text(2), {}};
        const std::string text = messages.text(3);
        for (size_t pos = 0;;) {
            const size_t nl = text.find('\n', pos);
            m.lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        src.messages.push_back(std::move(m));
    }
    return true;
}

}  // namespace

void ResultsDb::Impl::detach_all() {
    for (const std::string& name : attached)
        sqlite3_exec(db, ("DETACH DATABASE " + name).c_str(), nullptr, nullptr, nullptr);
    attached.clear();
}

std::optional<ResultsDb::RunSource> ResultsDb::attach_run(const std::string& path) {
    Impl& impl = *impl_;
    if (!impl.in_batch) impl.detach_all();  // what earlier writes left attached
    if (impl.attached.size() >= max_attached_runs) return std::nullopt;
    if (!copyable(path)) return std::nullopt;
    RunSource src;
    src.schema = fmt::format("source{}", impl.attached.size());
    try {
        // The name is this class's own; the path is bound, never spliced.
        // Immutable: nothing writes a settled file while it is copied, so
        // SQLite takes no locks on it and looks for no journal beside it.
        Statement attach(impl.db, impl.path, "ATTACH DATABASE ? AS " + src.schema);
        attach.bind(1, file_uri(std::filesystem::absolute(path).string()) + "?immutable=1").run();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    impl.attached.push_back(src.schema);
    try {
        if (!read_source(impl.db, impl.path, src)) return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return src;
}

}  // namespace cellsim

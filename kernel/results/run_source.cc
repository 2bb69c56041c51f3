// Attaching another results file for ResultsDb::copy_run: a campaign
// worker's run goes into the campaign database by INSERT ... SELECT from
// the attached file, without reading its rows out and binding them again.
// What the merge computes from (the record, the run's own scalars, its
// messages) is read here; the checks decide which files may be copied so
// (a file of this layout, consistent on disk), the others are read and
// written back as before.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/core.h>

#include "results/db_impl.h"
#include "results/read_only_open.h"
#include "results/results_schema.h"
#include "results/sqlite_statement.h"

namespace cellsim {

using namespace results_detail;

namespace {

// The user_version a file's header holds (bytes 60-63, big-endian), or -1
// when the file is shorter than a header: read without SQLite, so a file
// that cannot be copied is never attached (a file read inside a batch
// stays attached until the batch ends).
int64_t header_version(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[100];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return -1;
    return (int64_t{header[60]} << 24) | (int64_t{header[61]} << 16) | (int64_t{header[62]} << 8) | header[63];
}

// A file a killed writer left a journal or log beside: the reading path
// undoes or reads it as a reader must.
bool settled(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"-wal", "-journal"})
        if (std::filesystem::exists(path + suffix, ec) || ec) return false;
    return std::filesystem::is_regular_file(path, ec);
}

std::vector<std::pair<std::string, std::string>> name_values(sqlite3* db, const std::string& path,
                                                             const std::string& from, int64_t run_id) {
    Statement s(db, path, "SELECT name, value FROM " + from + " WHERE runId = ? ORDER BY rowid");
    s.bind(1, run_id);
    std::vector<std::pair<std::string, std::string>> out;
    while (s.step()) out.emplace_back(s.text(0), s.text(1));
    return out;
}

// The source's first run as ResultsDb::list_runs reads it; false when it
// holds none.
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
    src.record.attrs = name_values(db, path, in + ".runAttr", src.run_id);
    src.record.params = name_values(db, path, in + ".runParam", src.run_id);
    Statement scalars(db, path,
                      "SELECT moduleName, scalarName, scalarValue, kernel FROM " + in +
                          ".scalar WHERE runId = ? AND derived = 0 ORDER BY rowid");
    scalars.bind(1, src.run_id);
    while (scalars.step())
        src.scalars.push_back({scalars.text(0), scalars.text(1), scalars.real(2), scalars.int64(3) != 0});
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

// The run's vectors hold ids of one range, and their rows are as many as
// their counts say: copy_run moves the range and copies the counts.
bool vectors_in_one_range(sqlite3* db, const std::string& path, ResultsDb::RunSource& src) {
    const std::string& in = src.schema;
    Statement range(db, path,
                    "SELECT lo, hi, n, rows, (SELECT count(*) FROM " + in +
                        ".vectorData WHERE vectorId BETWEEN lo AND hi) FROM (SELECT min(vectorId) AS lo, max(vectorId) "
                        "AS hi, count(*) AS n, total(count) AS rows FROM " +
                        in + ".vector WHERE runId = ?)");
    range.bind(1, src.run_id).step();
    src.vectors = range.int64(2);
    if (src.vectors == 0) return true;
    src.first_vector = range.int64(0);
    return range.int64(1) - src.first_vector + 1 == src.vectors && static_cast<double>(range.int64(4)) == range.real(3);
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
    if (!settled(path) || header_version(path) != schema_version) return std::nullopt;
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
        if (!read_source(impl.db, impl.path, src) || !vectors_in_one_range(impl.db, impl.path, src))
            return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return src;
}

}  // namespace cellsim

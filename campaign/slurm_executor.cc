/*
 * Runs a campaign as a Slurm job array and brings its results back into the campaign database.
 * submit_array writes a numbered submission directory with a manifest, a batch script and the job
 * id; each array task enters run_slurm_task, which runs its slice of the manifest and leaves a
 * status file beside each run's result. ArrayMerge::step and collect_slurm both look for those
 * status files and pass the ended runs to merge_finished, which records them through the
 * RunMerger. The two sides meet only in the directory: a status file says that a run has ended,
 * the `merged` list says that the database has it, and a run's files go only after it is listed.
 */
#include "campaign/slurm_executor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "campaign/campaign_db.h"
#include "campaign/campaign_lock.h"
#include "campaign/process_pool.h"
#include "campaign/shell_quote.h"
#include "campaign/worker_command.h"

namespace cellsim::campaign {
namespace fs = std::filesystem;

namespace {

constexpr const char* manifest_magic = "cellsim-slurm-manifest";

// Tabs separate the manifest's fields and newlines end its records, so neither may appear raw in a
// field. The backslash is doubled so that a text already holding a backslash and a "t" does not
// come back as a tab.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept. After any other
        // backslash, "t" and "n" become tab and newline, and another character stands for itself,
        // which undoes the doubled backslash.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char n = s[++i];
        out += n == 't' ? '\t' : n == 'n' ? '\n' : n;
    }
    return out;
}

// Splits at raw tabs first and unescapes each piece afterwards, so an escaped tab never divides a
// field. An empty line still gives one empty field, which lets SlurmManifest::read use the first
// field without a check.
std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        out.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

template <typename T>
T number(const std::string& s, const std::string& path) {
    T v{};
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so the end pointer is checked too:
    // "12x" is refused rather than read as 12.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw std::runtime_error(fmt::format("{}: malformed manifest (\"{}\" is not a number)", path, s));
    return v;
}

// The text goes to a ".tmp" file that is renamed into place once it is written and closed, so a
// reader finds the previous file, or none, but not half of the new one. For a status file, the
// temporary name ends in ".status.tmp" and is therefore not taken for an ended run.
void write_atomically(const fs::path& path, const std::string& text, const std::string& more = "") {
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text << more;
        out.flush();
        if (!out) throw std::runtime_error(fmt::format("{}: cannot write", tmp.string()));
    }
    fs::rename(tmp, path);
}

// A file that cannot be opened reads as "", which parse_status turns into a SpawnFailed outcome.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b);
}

// The stem of a run's .db, .err and .status names. The task that writes them and the code that
// merges them both build the names from it, so a change here breaks submissions already on disk.
fs::path run_base(const fs::path& dir, int64_t number) { return dir / fmt::format("run-{}", number); }

// sbatch expands %j, %a, ... in its file names: a literal % is %%.
std::string slurm_file_name(const std::string& path) {
    std::string out;
    for (char c : path) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

// Writes an outcome as one line, a word and a number, for parse_status to read back in another
// process. The number is in seconds for a timeout and the outcome's code otherwise, so the words
// here and there must stay the same.
std::string status_text(const JobOutcome& o) {
    switch (o.kind) {
        case JobOutcome::Kind::Exited: return fmt::format("exited {}\n", o.code);
        case JobOutcome::Kind::Signaled: return fmt::format("signaled {}\n", o.code);
        case JobOutcome::Kind::TimedOut: return fmt::format("timedout {}\n", o.seconds);
        case JobOutcome::Kind::SpawnFailed: return fmt::format("spawnfailed {}\n", o.code);
    }
    return "spawnfailed 0\n";
}

JobOutcome parse_status(const std::string& text) {
    std::istringstream in(text);
    std::string kind;
    // Read as a double because a timeout may be fractional: "timedout 12.5" gives 12.5 seconds,
    // while "exited 3" gives code 3.
    double code = 0;
    in >> kind >> code;
    JobOutcome o;
    o.code = static_cast<int>(code);
    if (kind == "exited") o.kind = JobOutcome::Kind::Exited;
    else if (kind == "signaled") o.kind = JobOutcome::Kind::Signaled;
    else if (kind == "timedout") {
        o.kind = JobOutcome::Kind::TimedOut;
        o.seconds = code;
        o.code = 0;
    } else o.kind = JobOutcome::Kind::SpawnFailed;
    return o;
}

}  // namespace

// Writes the header records, then the slices record, then one line per run. The order matters to
// read: it must know the task count and the slice offsets by the time it meets the first run line.
void SlurmManifest::write(const std::string& path) const {
    std::string t = fmt::format("{}\t1\n", manifest_magic);
    t += fmt::format("scenario\t{}\n", escape(scenario_path));
    t += fmt::format("base_seed\t{}\n", base_seed);
    t += fmt::format("overrides\t{}\n", escape(overrides));
    for (const DerivedMetric& m : metrics) t += fmt::format("metric\t{}\t{}\n", escape(m.name), escape(m.expression));
    t += fmt::format("scenario_identity\t{}\n", escape(scenario_identity));
    t += fmt::format("campaign\t{}\t{}\n", escape(campaign_name), escape(campaign_notes));
    t += fmt::format("timeout\t{}\n", timeout_s);
    t += fmt::format("tasks\t{}\n", tasks);
    // Where each task's runs start, in bytes after the first run line's
    // start (and where the runs end): a task reads its own lines alone.
    std::string body;
    std::string starts = "slices";
    for (size_t i = 0, task = 0; i < runs.size(); ++i) {
        // Adds the offset of each task whose slice starts at this run. With 5 runs and 2 tasks the
        // slices start at runs 0 and 2, so the record holds 0, the length of the first two lines
        // and, added at the end, the length of all five. It is a loop because an empty slice
        // starts at the same run as the next one.
        for (; task < static_cast<size_t>(tasks) && slice(static_cast<int>(task)).first == i; ++task)
            starts += fmt::format("\t{}", body.size());
        const Entry& e = runs[i];
        // The parameters and the arguments vary in number, so each list is preceded by its count.
        // read walks the fields in exactly this order.
        body += fmt::format("run\t{}\t{}\t{}\t{}\t{}", e.run.run_number, e.run.point, e.run.replication, e.run.seed,
                            e.run.params.size());
        for (const ParamValue& p : e.run.params) body += fmt::format("\t{}\t{}", escape(p.path), escape(p.value));
        body += fmt::format("\t{}", escape(e.command));
        body += fmt::format("\t{}", e.argv.size());
        for (const std::string& a : e.argv) body += "\t" + escape(a);
        body += '\n';
    }
    t += starts + fmt::format("\t{}\n", body.size());
    write_atomically(path, t, body);  // not joined: a campaign's manifest is large
}

// With a negative `task`, reads every run. Otherwise it keeps only that task's runs, jumping
// straight to their lines when the slices record allows it. Record kinds it does not know are
// skipped.
SlurmManifest SlurmManifest::read(const std::string& path, int task) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("{}: cannot read", path));
    SlurmManifest m;
    std::string line;
    bool magic = false;
    std::vector<int64_t> starts;  // the slices line
    std::optional<std::streamoff> stop;
    // `at` is the offset at which the line being handled starts. At the first run line it is the
    // base that the slice offsets count from, so the header's length need not be stored.
    for (std::streamoff at = in.tellg(); std::getline(in, line); at = in.tellg()) {
        if (stop && at >= *stop) break;
        std::vector<std::string> f = split_fields(line);
        const std::string& kind = f[0];
        auto need = [&](size_t n) {
            if (f.size() < n) throw std::runtime_error(fmt::format("{}: malformed manifest line \"{}\"", path, kind));
        };
        if (kind == manifest_magic) magic = true;
        else if (kind == "scenario") need(2), m.scenario_path = f[1];
        else if (kind == "base_seed") need(2), m.base_seed = number<uint64_t>(f[1], path);
        else if (kind == "overrides") need(2), m.overrides = f[1];
        else if (kind == "metric") need(3), m.metrics.push_back({f[1], f[2], {}});
        else if (kind == "scenario_identity") need(2), m.scenario_identity = f[1];
        else if (kind == "campaign") need(3), m.campaign_name = f[1], m.campaign_notes = f[2];
        else if (kind == "timeout") need(2), m.timeout_s = std::strtod(f[1].c_str(), nullptr);
        else if (kind == "tasks") need(2), m.tasks = number<int>(f[1], path);
        else if (kind == "slices") {
            starts.clear();
            for (size_t i = 1; i < f.size(); ++i) starts.push_back(number<int64_t>(f[i], path));
        } else if (kind == "run") {
            // The offsets are used only when there is one per task plus the end. If not, all runs
            // are read and cut to the task's slice after the loop.
            const bool sliced = task >= 0 && starts.size() == static_cast<size_t>(m.tasks) + 1 && task < m.tasks;
            if (sliced && !stop) {
                // The first run line: on to the task's own.
                stop = at + starts[static_cast<size_t>(task) + 1];
                // The line just read belongs to the first slice, so it is dropped and reading goes
                // on from the task's own start. Task 0 seeks back and reads the same line again;
                // an empty slice has its stop at its start and ends the loop at once.
                in.seekg(at + starts[static_cast<size_t>(task)]);
                continue;
            }
            need(6);
            Entry e;
            e.run.run_number = number<int64_t>(f[1], path);
            e.run.point = number<size_t>(f[2], path);
            e.run.replication = number<int64_t>(f[3], path);
            e.run.seed = number<uint64_t>(f[4], path);
            size_t np = number<size_t>(f[5], path);
            size_t i = 6;
            // Checked before the lists are touched: the parameter pairs, the command and the
            // argument count must all be there. With one parameter that makes 10 fields, the
            // command being field 8 and the count field 9.
            need(i + 2 * np + 2);
            for (size_t k = 0; k < np; ++k, i += 2) e.run.params.push_back({f[i], f[i + 1]});
            e.command = f[i++];
            size_t na = number<size_t>(f[i++], path);
            need(i + na);
            for (size_t k = 0; k < na; ++k) e.argv.push_back(f[i + k]);
            m.runs.push_back(std::move(e));
        }
    }
    if (!magic) throw std::runtime_error(fmt::format("{}: not a cellsim Slurm manifest", path));
    if (m.tasks < 1) m.tasks = 1;
    if (task >= 0 && !stop) {
        // Without the task's place in the file (or with runs too few to
        // reach it): its slice of all the runs.
        const auto [first, last] = m.slice(task);
        m.runs = std::vector<Entry>(std::make_move_iterator(m.runs.begin() + static_cast<std::ptrdiff_t>(first)),
                                    std::make_move_iterator(m.runs.begin() + static_cast<std::ptrdiff_t>(last)));
    }
    return m;
}

// Gives a half-open range of indices into `runs`. Each slice ends where the next begins, so every
// run falls in exactly one, and the sizes differ by at most one: 10 runs over 4 tasks give 0-2,
// 2-5, 5-7 and 7-10. A task out of range gets an empty slice. After read with a task, `runs` is
// already the slice and must not be cut again.
std::pair<size_t, size_t> SlurmManifest::slice(int task) const {
    size_t n = runs.size(), k = static_cast<size_t>(tasks), t = static_cast<size_t>(task);
    if (task < 0 || t >= k) return {0, 0};
    return {t * n / k, (t + 1) * n / k};
}

// Filled by position, so the order must follow the fields of CampaignIdentity. It lets
// collect_campaign open a RunMerger from the manifest alone.
CampaignIdentity SlurmManifest::identity() const {
    return {scenario_path, base_seed, overrides, metrics, scenario_identity, campaign_name, campaign_notes};
}

Submission submit_array(const std::string& campaign_dir, SlurmManifest& manifest, const SlurmOptions& opt,
                        const std::string& program) {
    // Made absolute because the path goes into the batch script and the sbatch options, which are
    // used from another working directory.
    fs::path root = fs::absolute(fs::path(campaign_dir) / "slurm");
    fs::create_directories(root);
    // The new directory takes the number after the highest one present, so 1, 2 and 5 are followed
    // by 6. Names that are not wholly a number are passed over.
    int64_t n = 0;
    for (const auto& e : fs::directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        int64_t v = 0;
        auto r = std::from_chars(name.data(), name.data() + name.size(), v);
        if (r.ec == std::errc() && r.ptr == name.data() + name.size()) n = std::max(n, v);
    }
    fs::path dir = root / std::to_string(n + 1);
    fs::create_directory(dir);

    size_t runs = manifest.runs.size();
    // Without a set array size there is one task per run, up to 1000: 2500 runs become 1000 tasks
    // of two or three runs each. A size above the number of runs is cut down to it, and the lower
    // limit of 1 keeps the array range valid. The count must be set before the manifest is
    // written, since the slices depend on it.
    int tasks = opt.array_size > 0 ? opt.array_size : static_cast<int>(std::min<size_t>(runs, 1000));
    manifest.tasks = std::max(1, std::min<int>(tasks, static_cast<int>(runs)));
    manifest.write((dir / "manifest.tsv").string());

    // The script holds two paths, each quoted: no user text is ever
    // interpreted by the shell.
    std::string script =
        "#!/bin/sh\n"
        "# One task of a cellsim campaign job array: runs its slice of manifest.tsv.\n"
        "exec " +
        shell_join({program, "sweep", "--slurm-task", dir.string()}) + "\n";
    write_atomically(dir / "batch.sh", script);
    fs::permissions(dir / "batch.sh", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);

    // With --parsable, sbatch prints the job id without the usual sentence around it. The %a in
    // the output name is left for Slurm to replace by the task index, while percent signs in the
    // directory's own path are doubled.
    std::vector<std::string> argv{"sbatch",
                                  "--parsable",
                                  fmt::format("--array=0-{}", manifest.tasks - 1),
                                  "--job-name=cellsim-sweep",
                                  "--output=" + slurm_file_name(dir.string()) + "/task-%a.out",
                                  "--chdir=" + dir.string()};
    if (!opt.partition.empty()) argv.push_back("--partition=" + opt.partition);
    argv.push_back((dir / "batch.sh").string());
    std::string out, err;
    JobOutcome o = run_command(argv, &out, &err);
    if (o.kind != JobOutcome::Kind::Exited || o.code != 0) {
        // The directory of a refused submission is removed, or a later collect would count its
        // runs as lost.
        std::error_code ec;
        fs::remove_all(dir, ec);
        throw std::runtime_error(fmt::format("sbatch failed ({}): {}", describe(o), trim(err)));
    }
    std::string id = trim(out);
    // On a multi-cluster setup the id comes as "1234;name"; only the part before the semicolon is
    // kept for squeue.
    if (auto semi = id.find(';'); semi != std::string::npos) id = id.substr(0, semi);
    write_atomically(dir / "jobid", id + "\n");
    return {dir.string(), id};
}

// Has three answers: true while squeue still lists the job, false when it is gone, and nullopt
// when squeue failed in some other way. Callers must not take nullopt for an ended job, as its
// tasks may still be writing.
std::optional<bool> slurm_job_active(const std::string& job_id) {
    std::string out, err;
    JobOutcome o = run_command({"squeue", "-h", "-j", job_id, "-o", "%i"}, &out, &err);
    if (o.kind == JobOutcome::Kind::SpawnFailed) return false;  // no Slurm on this machine
    // -h leaves out the header line, so empty output means that no task of the job is queued or
    // running.
    if (o.kind == JobOutcome::Kind::Exited && o.code == 0) return !trim(out).empty();
    // A job that has left the controller's memory is an unknown id.
    if (err.find("Invalid job id") != std::string::npos) return false;
    return std::nullopt;
}

// Polls until the job has left the queue. It returns false only when interrupted; true also covers
// giving up on squeue after 61 failed queries in a row, so it does not prove that every run ended.
// The round that finds the job gone returns before `tick`, which leaves the last status files to
// the caller.
bool wait_for_array(const Submission& s, double poll_s, const std::atomic<bool>* interrupt,
                    const std::function<void(int64_t finished)>& tick) {
    int unanswered = 0;
    for (;;) {
        std::optional<bool> active = slurm_job_active(s.job_id);
        if (active && !*active) return true;
        if (!active && ++unanswered > 60) {
            fmt::print(stderr, "sweep: squeue has not answered for a while; stop waiting for job {}\n", s.job_id);
            return true;
        }
        if (active) unanswered = 0;
        if (tick) {
            // Counts the status files present now. Runs already merged have had theirs removed and
            // are not in this number.
            int64_t finished = 0;
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(s.dir, ec))
                if (e.path().extension() == ".status") ++finished;
            tick(finished);
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(poll_s);
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
            if (interrupt && interrupt->load()) return false;
            // The sleep is cut into steps of at most 50 ms so that an interrupt is noticed soon.
            // The cast rounds down, and the extra millisecond keeps the last step from becoming a
            // sleep of zero that would spin.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now) +
                        std::chrono::milliseconds(1);
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(50)));
        }
    }
}

namespace {

constexpr const char* merged_list = "merged";

// The run numbers of a submission already merged (its `merged` file).
std::set<int64_t> read_merged(const fs::path& dir) {
    // A missing list gives an empty set, the state before the first merge. A number listed twice
    // does no harm.
    std::set<int64_t> out;
    std::ifstream in(dir / merged_list);
    for (int64_t n = 0; in >> n;) out.insert(n);
    return out;
}

void remove_run_files(const fs::path& dir, int64_t number) {
    std::error_code ec;
    const std::string base = run_base(dir, number).string();
    // The status file goes last, so a removal cut off before it still leaves the run marked as
    // ended and the next look finds it. Files that do not exist are no error.
    for (const std::string& f : {base + ".db", base + ".err", base + ".db-wal", base + ".db-shm", base + ".status"})
        fs::remove(f, ec);
}

// Runs merged in one transaction at most: the database's WAL stays small.
constexpr size_t merge_batch_runs = 1000;

// Merges finished runs of a submission (each with its status file), a batch
// of them in one transaction; once a batch is in, its runs are listed in the
// `merged` file and only then are their files removed. A sweep killed in
// between finds them again: a complete run is not merged twice.
void merge_finished(const fs::path& dir, const std::vector<const SlurmManifest::Entry*>& finished, RunMerger& merger,
                    CollectResult& result) {
    // Takes the runs in blocks: 2500 finished runs make batches of 1000, 1000 and 500. The inner
    // scope ends each batch before its runs are listed and their files removed.
    for (size_t from = 0; from < finished.size(); from += merge_batch_runs) {
        const size_t to = std::min(finished.size(), from + merge_batch_runs);
        {
            std::vector<std::string> keys;
            for (size_t i = from; i < to; ++i)
                if (!merger.is_complete(finished[i]->run.key())) keys.push_back(finished[i]->run.key());
            ResultsDb::Batch batch = merger.batch(keys);
            for (size_t i = from; i < to; ++i) {
                const SlurmManifest::Entry& e = *finished[i];
                // The run is in the database already, for instance from a merge killed between its
                // commit and the list. It is not recorded or counted again, but it is still listed
                // below and its files are removed.
                if (merger.is_complete(e.run.key())) continue;
                const std::string base = run_base(dir, e.run.run_number).string();
                JobOutcome o = parse_status(read_file(base + ".status"));
                const bool ok = merger.record_outcome(e.run, o, base + ".db", e.command, base + ".err");
                ++(ok ? result.merged : result.failed);
                result.recorded.push_back({e.run.key(), e.run.run_number, ok});
            }
            batch.commit();
        }
        {
            std::ofstream list(dir / merged_list, std::ios::app);
            for (size_t i = from; i < to; ++i) list << finished[i]->run.run_number << '\n';
            list.flush();
            // Thrown before any file of this batch is removed, so the results are still on disk if
            // the list could not be written.
            if (!list) throw std::runtime_error(fmt::format("{}: cannot write", (dir / merged_list).string()));
        }
        for (size_t i = from; i < to; ++i) remove_run_files(dir, finished[i]->run.run_number);
    }
}

}  // namespace

// Keeps pointers to the manifest's entries, not copies, so the manifest must outlive this object
// and its `runs` must not be changed meanwhile.
ArrayMerge::ArrayMerge(Submission s, const SlurmManifest& m) : s_(std::move(s)) {
    for (const SlurmManifest::Entry& e : m.runs) by_number_.emplace(e.run.run_number, &e);
}

// Merges the runs that have ended since the last call. It can be called again and again while the
// job runs, because merging removes the status files it looks for. A directory that cannot be
// opened counts as having nothing new.
void ArrayMerge::step(RunMerger& merger, CollectResult& into) {
    std::vector<const SlurmManifest::Entry*> finished;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(s_.dir, ec)) {
        const std::string name = f.path().filename().string();
        if (!name.starts_with("run-") || !name.ends_with(".status")) continue;
        int64_t n = 0;
        // Cuts off "run-" (4 characters) and ".status" (7), so "run-12.status" leaves "12". A name
        // with anything but a number between them is skipped, as is a number the manifest does not
        // hold.
        const char* first = name.data() + 4;
        const char* last = name.data() + name.size() - 7;
        auto r = std::from_chars(first, last, n);
        if (r.ec != std::errc() || r.ptr != last) continue;
        auto it = by_number_.find(n);
        if (it != by_number_.end()) finished.push_back(it->second);
    }
    // In run order: a batch's runs go in as a sweep of the same runs would write them.
    std::sort(finished.begin(), finished.end(), [](const SlurmManifest::Entry* a, const SlurmManifest::Entry* b) {
        return a->run.run_number < b->run.run_number;
    });
    // `into` may already hold runs from earlier calls, so only its growth is added to the count.
    // Runs skipped as already complete do not count.
    const size_t before = into.recorded.size();
    merge_finished(s_.dir, finished, merger, into);
    done_ += static_cast<int64_t>(into.recorded.size() - before);
}

// Goes through the submission directories, merges what has ended in each and settles the rest by
// the state of the job. A directory is removed once nothing more can come from it; otherwise it
// stays, and its open runs are reported as pending.
CollectResult collect_slurm(const std::string& campaign_dir, RunMerger& merger) {
    CollectResult result;
    fs::path root = fs::path(campaign_dir) / "slurm";
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return result;
    std::vector<fs::path> subs;
    for (const auto& e : fs::directory_iterator(root))
        if (e.is_directory()) subs.push_back(e.path());
    std::sort(subs.begin(), subs.end());
    for (const fs::path& dir : subs) {
        if (!fs::exists(dir / "manifest.tsv")) {
            fs::remove_all(dir, ec);  // a submission cut off before it was written
            continue;
        }
        SlurmManifest m = SlurmManifest::read((dir / "manifest.tsv").string());
        std::string job = fs::exists(dir / "jobid") ? trim(read_file(dir / "jobid")) : "";
        // Ask first, look after: a job seen finished writes nothing more.
        std::optional<bool> active = job.empty() ? std::optional<bool>(false) : slurm_job_active(job);
        if (!active) {
            fmt::print(stderr, "collect: cannot ask Slurm about job {} (squeue failed); keeping {} as it is\n", job,
                       dir.string());
            // An unknown state is treated as still running. Treating it as ended would count the
            // open runs as lost and delete a directory that tasks may still be writing to.
            active = true;
        }
        // Runs merged by an earlier look (a sweep merging while it waited,
        // an earlier collect) are finished too: their files are gone.
        const std::set<int64_t> merged = read_merged(dir);
        std::vector<const SlurmManifest::Entry*> finished, unfinished;
        for (const SlurmManifest::Entry& e : m.runs) {
            if (merged.count(e.run.run_number)) {
                remove_run_files(dir, e.run.run_number);  // left by a sweep killed as it removed them
                continue;
            }
            const bool ended = fs::exists(run_base(dir, e.run.run_number).string() + ".status");
            (ended ? finished : unfinished).push_back(&e);
        }
        merge_finished(dir, finished, merger, result);
        // With 7 of 10 runs ended, a job still queued leaves 3 pending and keeps the directory. If
        // the job is gone, those 3 are counted as lost and the directory is removed. When all have
        // ended, it goes whatever squeue said.
        if (unfinished.empty() || !*active) {
            if (!unfinished.empty()) {
                result.lost += static_cast<int64_t>(unfinished.size());
                result.lost_jobs.push_back(job.empty() ? std::string("(never submitted)") : job);
            }
            fs::remove_all(dir, ec);
        } else {
            result.queued.push_back({dir.string(), job});
            for (const SlurmManifest::Entry* e : unfinished) {
                result.pending.insert(e->run.key());
                // Reserving the number keeps a sweep that uses this merger from giving it to
                // another run while the queued job still holds it.
                merger.reserve(e->run.key(), e->run.run_number);
            }
        }
    }
    return result;
}

namespace {

// A campaign database, or CampaignError saying what the file is instead.
void check_campaign_database(const std::string& db_path) {
    // An optional, so that only the opening is inside the try block while the view stays usable
    // after it.
    std::optional<CampaignView> view;
    try {
        view.emplace(db_path);
    } catch (const std::runtime_error& e) {
        throw CampaignError(e.what());
    }
    const auto& runs = view->runs();
    // One run with a replication number is enough to pass, and so is a database without runs. Only
    // a file holding nothing but runs without one is refused.
    if (!runs.empty() && std::none_of(runs.begin(), runs.end(), [](const StoredRun& r) { return r.replication >= 0; }))
        throw CampaignError(
            fmt::format("{}: holds the results of single runs, not a campaign: collect merges what "
                        "the Slurm jobs of a `cellsim sweep` wrote into its campaign database",
                        db_path));
}

}  // namespace

// Merges finished Slurm runs without the sweep that submitted them, taking the campaign's identity
// from a manifest. The file is checked first, so that a wrong database is refused before the lock
// is taken or a merger opens it.
CollectResult collect_campaign(const std::string& db_path) {
    check_campaign_database(db_path);
    std::string dir = campaign_dir(db_path);
    // Declared before the merger, so it is released only after the merger has been destroyed.
    CampaignLock lock(dir);
    fs::path root = fs::path(dir) / "slurm";
    std::error_code ec;
    std::optional<CampaignIdentity> id;
    if (fs::is_directory(root, ec)) {
        std::vector<fs::path> subs;
        for (const auto& e : fs::directory_iterator(root))
            if (fs::exists(e.path() / "manifest.tsv")) subs.push_back(e.path());
        std::sort(subs.begin(), subs.end());
        if (!subs.empty()) id = SlurmManifest::read((subs.back() / "manifest.tsv").string()).identity();
    }
    // Without a manifest there is nothing to merge, and the database is not opened for writing.
    if (!id) return {};
    RunMerger merger(db_path, *id);
    CollectResult r = collect_slurm(dir, merger);
    // Printed before close, which can throw when a reader holds on to the -wal file; the warnings
    // would then be lost.
    for (const std::string& p : merger.take_metric_problems()) fmt::print(stderr, "collect: warning: {}\n", p);
    merger.close();
    return r;
}

// Runs one array task's share of a submission. A negative `task` means that the index comes from
// Slurm's environment. It returns 2 when that is not set, and 0 once the pool is done even if runs
// failed, because each outcome is in its status file.
int run_slurm_task(const std::string& submission_dir, int task) {
    if (task < 0) {
        const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
        if (!id) {
            fmt::print(stderr, "cellsim sweep --slurm-task: SLURM_ARRAY_TASK_ID is not set\n");
            return 2;
        }
        task = std::atoi(id);
    }
    fs::path dir(submission_dir);
    // The task's own runs alone: a task reads its lines of the manifest,
    // not the whole campaign's.
    SlurmManifest m = SlurmManifest::read((dir / "manifest.tsv").string(), task);
    const size_t last = m.runs.size();
    size_t next = 0;
    const std::set<int64_t> merged = read_merged(dir);
    // A run counts as finished if it is listed as merged or has a status file. Both are needed,
    // since merging removes the status file.
    auto finished = [&](int64_t number) {
        return merged.count(number) || fs::exists(run_base(dir, number).string() + ".status");
    };
    std::vector<const SlurmManifest::Entry*> started;
    PoolCallbacks cb;
    cb.next = [&]() -> std::optional<Job> {
        // A requeued task skips the runs it already finished (those the
        // sweep has merged meanwhile too).
        while (next < last && finished(m.runs[next].run.run_number)) ++next;
        if (next >= last) return std::nullopt;
        const SlurmManifest::Entry& e = m.runs[next++];
        // Skipped runs never enter `started`, so an index into it differs from one into the
        // manifest. The done callback uses the pool's job id as that index, which relies on jobs
        // being numbered from 0 in the order they are handed out here.
        started.push_back(&e);
        std::string base = run_base(dir, e.run.run_number).string();
        return Job{with_output(e.argv, base + ".db"), base + ".err", m.timeout_s, {}};
    };
    cb.done = [&](size_t id, const JobOutcome& o) {
        std::string base = run_base(dir, started[id]->run.run_number).string();
        // Written only after the worker has ended, so whoever sees the status file can read the
        // run's .db and .err as final.
        write_atomically(base + ".status", status_text(o));
        return true;
    };
    run_pool(1, cb);
    return 0;
}

}  // namespace cellsim::campaign

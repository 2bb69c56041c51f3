/*
 * Gathers what identifies a finished run into one record: times, status, command lines, and the
 * scenario, libraries and data files with their hashes. make_run_record calls the other helpers
 * except the clock, since the caller passes in both times. Fixed facts go into the record's own
 * fields, and everything open-ended is appended to `attrs` as name and text.
 */
#include "run_record.h"

#include <unistd.h>

#include <ctime>

#include <fmt/core.h>

#include "campaign/content_hash.h"
#include "campaign/data_files.h"
#include "campaign/shell_quote.h"
#include "results_table.h"
#include "source_revision.h"
#include "subcommand.h"

namespace cellsim::cli {

using campaign::shell_join;
using campaign::shell_quote;

std::string utc_now_iso() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string host_name() {
    // gethostname need not terminate a name it cuts short; the zeroed buffer and the length one
    // below its size keep a final null.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "unknown";
    return buf;
}

// Seed and duration are read from the scenario as run, so they are spelled out even when no flag
// gave them.
std::string reproducing_command(const Scenario& sc, const std::vector<std::string>& sets) {
    std::string cmd = "cellsim run " + shell_quote(sc.path);
    for (const auto& s : sets) cmd += " --set " + shell_quote(s);
    cmd += fmt::format(" --seed {} --duration {}", sc.sim.seed, format_value(sc.sim.duration));
    return cmd;
}

RunRecord make_run_record(const Scenario& sc, const std::vector<std::string>& sets, const RunResults& r,
                          const std::string& start_time, const std::string& end_time) {
    RunRecord rec;
    rec.scenario = sc.path;
    rec.seed = sc.sim.seed;
    rec.start_time = start_time;
    rec.end_time = end_time;
    rec.status = run_status_name(r.status);
    rec.complete = r.status == RunStatus::Completed;
    rec.command = reproducing_command(sc, sets);
    // Error lines are kept for runs that did not complete; for a completed one `stderr_text` gets
    // nothing here.
    if (r.status != RunStatus::Completed) {
        for (const auto& l : r.error_lines) rec.stderr_text += l + "\n";
    }
    rec.attrs.emplace_back("command line", shell_join(command_line()));
    rec.attrs.emplace_back("cellsim version", CELLSIM_VERSION);
    rec.attrs.emplace_back("source revision", source_revision());
    // Provenance: the scenario as run (after --set, the campaign's values
    // and the expressions), its hash, the model libraries' file hashes and
    // the data files the models read, with theirs.
    std::string text = scenario_text(sc);
    // The stored text and the hashed text are the same string, so the hash can be checked against
    // the record later.
    rec.attrs.emplace_back("scenario", text);
    rec.attrs.emplace_back("scenario hash", campaign::sha256_hex(text));
    rec.attrs.emplace_back("host", host_name());
    rec.attrs.emplace_back("duration", format_value(sc.sim.duration));
    rec.attrs.emplace_back("neighbour seeding", sc.sim.clock_seeding ? "clock" : "run");
    // The name "library" repeats, once per listed library; the entries below add the deliverable
    // to the name to tell path and hash apart.
    for (const auto& lib : sc.sim.libraries) rec.attrs.emplace_back("library", lib);
    for (const auto& [deliverable, path] : r.library_versions) {
        rec.attrs.emplace_back("library " + deliverable, path);
        rec.attrs.emplace_back("library hash " + deliverable, campaign::file_sha256(path));
    }
    for (auto& attr : campaign::data_file_attrs(campaign::scenario_data_files(sc)))
        rec.attrs.push_back(std::move(attr));
    return rec;
}

}  // namespace cellsim::cli

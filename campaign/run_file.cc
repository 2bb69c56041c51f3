/*
 * Opens a results database read-only and copies its first listed run into memory, leaving out
 * derived scalars.
 */
#include "campaign/run_file.h"

#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

namespace cellsim::campaign {

LoadedRun read_run_file(const std::string& path) {
    std::error_code ec;
    // With the error_code overload, a failed lookup ends in this same message instead of a
    // filesystem exception.
    if (!std::filesystem::is_regular_file(path, ec)) throw std::runtime_error(fmt::format("{}: no result file", path));
    ResultsDb db(path, ResultsDb::Access::ReadOnly);
    std::vector<RunRow> runs = db.list_runs();
    if (runs.empty()) throw std::runtime_error(fmt::format("{}: holds no run", path));
    LoadedRun out;
    out.record = std::move(runs.front().record);
    int64_t id = runs.front().run_id;
    const std::string& st = out.record.status;
    // A status text not listed here becomes Error, while the record keeps the text itself.
    out.results.status = st == "completed"     ? RunStatus::Completed
                         : st == "ended"       ? RunStatus::Ended
                         : st == "interrupted" ? RunStatus::Interrupted
                                               : RunStatus::Error;
    // Derived values are computed again from the campaign's definitions.
    for (const ScalarRow& s : db.read_scalars(id))
        if (!s.derived) out.results.scalars.push_back({s.module, s.name, s.value, s.kernel});
    out.results.statistics = db.read_statistics(id);
    out.results.vectors = db.read_vectors(id);
    out.results.messages = db.read_messages(id);
    return out;
}

}  // namespace cellsim::campaign

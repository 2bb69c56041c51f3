/*
 * Turns the outcomes of worker processes into records of one campaign database, and keeps in
 * memory what that database holds for each run key. Construction reads the stored runs, refuses a
 * file made with another seed, scenario or set of overrides, and fills the table of known runs.
 * Planning takes run numbers from that table. An outcome given to record_outcome then ends as a
 * merged result or a failure record, and both go through the same write step, which replaces the
 * key's older records and updates the table.
 */
#include "campaign/run_merger.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "analysis/window_check.h"
#include "campaign/campaign_db.h"
#include "campaign/content_hash.h"
#include "campaign/run_file.h"
#include "campaign/scenario_identity.h"

namespace cellsim::campaign {

// Compares the two texts entry by entry under their keys: first those gone or changed, in stored
// order, then the new ones. With five differences and max_items 3, the answer names three and ends
// in "; and 2 more".
std::string identity_difference(const std::string& stored, const std::string& now, size_t max_items) {
    auto a = identity_entries(stored), b = identity_entries(now);
    std::map<std::string, std::string> in_a(a.begin(), a.end()), in_b(b.begin(), b.end());
    std::vector<std::string> items;
    for (const auto& [key, value] : a) {
        auto it = in_b.find(key);
        if (it == in_b.end())
            items.push_back(fmt::format("{} is gone (it was {})", key, value.empty() ? "there" : value));
        else if (it->second != value) items.push_back(fmt::format("{} is {} there, {} now", key, value, it->second));
    }
    for (const auto& [key, value] : b)
        if (!in_a.count(key)) items.push_back(fmt::format("{} is new{}", key, value.empty() ? "" : " (" + value + ")"));
    if (items.empty()) return "the order of its entries changed";
    std::string out;
    for (size_t i = 0; i < items.size() && i < max_items; ++i) out += (i ? "; " : "") + items[i];
    if (items.size() > max_items) out += fmt::format("; and {} more", items.size() - max_items);
    return out;
}

// The identity checks throw from inside the scan, so a mismatch ends construction before the
// clean-up below deletes a record.
RunMerger::RunMerger(const std::string& db_path, CampaignIdentity id)
    : db_(db_path), id_(std::move(id)), metrics_(id_.metrics), identity_hash_(sha256_hex(id_.scenario_identity)) {
    // One run at a time: a campaign of many runs is not held whole.
    std::vector<int64_t> incomplete;
    db_.for_each_run([&](RunRow&& row) {
        if (!row.record.complete) incomplete.push_back(row.run_id);
        // Noted before the replication test, so a completed run from outside the campaign counts
        // too. The same goes for its run number, which number_runs must not hand out again.
        held_complete_ = held_complete_ || row.record.complete;
        StoredRun run = stored_run(row);
        used_numbers_.insert(run.run_number);
        if (run.replication < 0) return;  // not a campaign run: left alone
        if (run.base_seed != std::to_string(id_.base_seed))
            throw CampaignError(
                fmt::format("{}: holds runs made with base seed {}, not {}: use the same base seed to extend it, "
                            "or another --out",
                            db_path, run.base_seed, id_.base_seed));
        const std::string stored_hash = run.attr(attr_campaign_scenario_hash);
        // Needs something to compare on both sides: a record without a stored hash, or a campaign
        // without an identity, passes.
        if (!id_.scenario_identity.empty() && !stored_hash.empty() && stored_hash != identity_hash_)
            throw CampaignError(
                fmt::format("{}: holds runs of another scenario than {} is now: {}. Extending it would pool different "
                            "experiments: give --new to start a fresh campaign file, or another --out",
                            db_path, id_.scenario_path,
                            identity_difference(run.attr(attr_campaign_scenario), id_.scenario_identity)));
        if (run.overrides != id_.overrides)
            throw CampaignError(fmt::format(
                "{}: holds runs made with other fixed overrides ({}): give the same --set options to extend it, "
                "or another --out",
                db_path, run.overrides.empty() ? "none" : "--set " + run.overrides));
        KnownRun& k = known_[run.key()];
        k.run_ids.push_back(run.run_id);
        if (run.complete && run.warnings > 0) stored_warned_.push_back(run);
        // A completed record decides the run number, whatever the reading order: if a failed
        // record has number 4 and the completed one has 2, the run keeps 2.
        if (run.complete) {
            k.complete = true;
            k.run_number = run.run_number;
        } else if (!k.complete) {
            k.run_number = run.run_number;
        }
    });
    // A sweep killed between writing a completed run and deleting its older
    // failed records leaves both: finish the job.
    for (int64_t run_id : incomplete) {
        for (auto& [key, k] : known_) {
            // Failed records of a run that never completed stay here; write replaces them when the
            // run is done again. Incomplete runs from outside the campaign are in no id list, so
            // they are not touched.
            if (!k.complete || k.run_ids.size() < 2) continue;
            auto it = std::find(k.run_ids.begin(), k.run_ids.end(), run_id);
            if (it == k.run_ids.end()) continue;
            db_.delete_run(run_id);
            k.run_ids.erase(it);
        }
    }
}

// The pointers lead into stored_warned_, so they must not outlive this object or a change to that
// vector.
std::vector<const StoredRun*> RunMerger::stored_with_warnings() const {
    std::vector<const StoredRun*> out;
    for (const StoredRun& r : stored_warned_) out.push_back(&r);
    std::stable_sort(out.begin(), out.end(),
                     [](const StoredRun* a, const StoredRun* b) { return a->run_number < b->run_number; });
    return out;
}

RunMessages RunMerger::stored_messages(const StoredRun& run) const {
    RunMessages m{run.run_number, run.label(), {}};
    for (MessageRecord& rec : db_.read_messages(run.run_id))
        if (rec.kind != "breakpoint") m.messages.push_back(std::move(rec));
    return m;
}

// Looks the key up without adding it; an unknown run counts as not complete.
bool RunMerger::is_complete(const std::string& key) const {
    auto it = known_.find(key);
    return it != known_.end() && it->second.complete;
}

ResultsDb::Batch RunMerger::batch(const std::vector<std::string>& keys) {
    // Holds when no key has a record to replace. A key that number_runs merely entered in the
    // table has an empty id list and still counts as new.
    const bool adds_only = std::none_of(keys.begin(), keys.end(), [&](const std::string& key) {
        auto it = known_.find(key);
        return it != known_.end() && !it->second.run_ids.empty();
    });
    return ResultsDb::Batch(db_, adds_only);
}

// Gives each planned run its number: a known run keeps the one it has, so extending a campaign
// does not renumber it. `next` only climbs: with 1 and 3 in use, two new runs get 2 and 4.
void RunMerger::number_runs(std::vector<RunSpec>& plan) {
    int64_t next = 1;
    for (RunSpec& r : plan) {
        KnownRun& k = known_[r.key()];
        if (k.run_number <= 0) {
            while (used_numbers_.count(next)) ++next;
            k.run_number = next;
            used_numbers_.insert(next);
        }
        r.run_number = k.run_number;
    }
}

// Call this before number_runs, which copies the number into the plan. A completed run keeps its
// stored number, but the reserved one is still marked as used.
void RunMerger::reserve(const std::string& key, int64_t number) {
    used_numbers_.insert(number);
    KnownRun& k = known_[key];
    if (!k.complete) k.run_number = number;
}

int64_t RunMerger::write(const RunSpec& run, RunRecord rec, const RunResults& results,
                         const std::vector<DerivedScalar>& derived) {
    return write(run, std::move(rec), results.messages, [&](const RunRecord& r, const std::vector<int64_t>& replaces) {
        return db_.write_run(r, results, derived, replaces);
    });
}

// The common end of merges and failures: `store` does the actual database write, given the
// finished record and the ids it replaces. Number, seed, scenario and parameters come from the
// plan and the campaign, overriding what the worker's file said.
int64_t RunMerger::write(const RunSpec& run, RunRecord rec, const std::vector<MessageRecord>& messages,
                         const std::function<int64_t(const RunRecord&, const std::vector<int64_t>&)>& store) {
    rec.run_number = run.run_number;
    rec.seed = run.seed;
    rec.scenario = id_.scenario_path;
    rec.params.clear();
    for (const ParamValue& p : run.params) rec.params.emplace_back(p.path, p.value);
    // Removed first and added again below, so that an attribute the record already carries cannot
    // appear twice.
    std::erase_if(rec.attrs, [](const auto& a) {
        return a.first == attr_replication || a.first == attr_base_seed || a.first == attr_overrides ||
               a.first == attr_campaign_scenario || a.first == attr_campaign_scenario_hash ||
               a.first == attr_campaign || a.first == attr_campaign_notes;
    });
    rec.attrs.emplace_back(attr_campaign, id_.name);
    if (!id_.notes.empty()) rec.attrs.emplace_back(attr_campaign_notes, id_.notes);
    rec.attrs.emplace_back(attr_replication, std::to_string(run.replication));
    rec.attrs.emplace_back(attr_base_seed, std::to_string(id_.base_seed));
    rec.attrs.emplace_back(attr_overrides, id_.overrides);
    if (!id_.scenario_identity.empty()) {
        rec.attrs.emplace_back(attr_campaign_scenario, id_.scenario_identity);
        rec.attrs.emplace_back(attr_campaign_scenario_hash, identity_hash_);
    }
    // Older records of this run (failures, as a completed run is never run
    // again) are obsolete: deleted in the new record's transaction.
    KnownRun& k = known_[run.key()];
    // The table is updated only after this returns. If it throws, the id list still names the
    // older records.
    int64_t run_id = store(rec, k.run_ids);
    if (counted_messages(messages) > 0) {
        RunMessages w{run.run_number, "", {}};
        for (const MessageRecord& m : messages)
            if (m.kind != "breakpoint") w.messages.push_back(m);
        warnings_.push_back(std::move(w));
    }

    // The new record is now the only one for this key, and the one a later write would replace.
    k.run_ids = {run_id};
    k.run_number = run.run_number;
    if (rec.complete && rec.status == "completed") k.complete = true;
    return run_id;
}

// The same problem tends to come up in run after run, so its text is queued once. problems_seen_
// outlives take_metric_problems, which keeps a text already handed out from coming back.
std::vector<DerivedScalar> RunMerger::derive(const std::vector<ScalarRecord>& scalars) {
    std::vector<std::string> problems;
    std::vector<DerivedScalar> derived = metrics_.evaluate(scalars, &problems);
    for (std::string& p : problems)
        if (!problems_seen_[p]) {
            problems_seen_[p] = true;
            problems_.push_back(std::move(p));
        }
    return derived;
}

bool RunMerger::merge_result(const RunSpec& run, const std::string& result_file, const std::string& command,
                             const std::string& stderr_file) {
    // A completed run of this build's file layout is copied from the file
    // inside SQLite; any other file is read back whole and written again,
    // which says what is wrong with one that cannot be merged.
    if (std::optional<ResultsDb::RunSource> source = db_.attach_run(result_file);
        source && source->record.complete && source->record.status == "completed") {
        // Derived scalars are computed afresh from the scalars with this campaign's metrics, on
        // both the copying and the reading path.
        const std::vector<DerivedScalar> derived = derive(source->scalars);
        RunRecord rec = source->record;
        rec.command = command;
        rec.stderr_text.clear();
        const int64_t run_id = write(run, std::move(rec), source->messages,
                                     [&](const RunRecord& r, const std::vector<int64_t>& replaces) {
                                         return db_.copy_run(r, *source, derived, replaces);
                                     });
        keep_window(run_id, source->scalars);
        return true;
    }
    LoadedRun loaded;
    try {
        loaded = read_run_file(result_file);
    } catch (const std::exception& e) {
        // The result path is passed empty because the file has just failed to load; record_failure
        // then does not try it again.
        record_failure(run, "error", fmt::format("exit status 0 but no readable result: {}", e.what()), "", command,
                       read_stderr_tail(stderr_file));
        return false;
    }
    if (!loaded.record.complete || loaded.record.status != "completed") {
        // Here the file was readable, so its path goes along and the failure record keeps the
        // results it holds.
        record_failure(run, loaded.record.status.empty() ? "error" : loaded.record.status,
                       fmt::format("the result file says \"{}\"", loaded.record.status), result_file, command,
                       read_stderr_tail(stderr_file));
        return false;
    }
    std::vector<DerivedScalar> derived = derive(loaded.results.scalars);
    loaded.record.command = command;
    loaded.record.stderr_text.clear();
    // Only the record is moved from; the results stay whole for the window scalars.
    keep_window(write(run, std::move(loaded.record), loaded.results, derived), loaded.results.scalars);
    return true;
}

// Stores a failed run with whatever its result file still yields, but without derived scalars. The
// file's own status replaces only the general "error": a "timeout" or "crashed" seen by the sweep
// stands.
void RunMerger::record_failure(const RunSpec& run, std::string status, const std::string& why,
                               const std::string& result_file, const std::string& command,
                               const std::string& stderr_text) {
    RunRecord rec;
    RunResults results;
    if (!result_file.empty()) {
        try {
            LoadedRun loaded = read_run_file(result_file);
            rec = std::move(loaded.record);
            results = std::move(loaded.results);
            // The worker's own word on how its run ended, unless it was cut off.
            if (status == "error" && !rec.status.empty() && rec.status != "completed") status = rec.status;
        } catch (const std::exception&) {
            // Nothing usable: the failure is recorded from what the sweep saw.
        }
    }
    rec.status = status;
    // Set whatever the file said, so that is_complete does not take the run as done.
    rec.complete = false;
    rec.command = command;
    std::string text = stderr_text;
    if (!text.empty() && text.back() != '\n') text += '\n';
    // Ends the worker's output with the sweep's reason, on a line of its own, such as "cellsim
    // sweep: run 3 failed: exit status 1".
    text += fmt::format("cellsim sweep: run {} failed: {}\n", run.run_number, why);
    rec.stderr_text = text;
    write(run, std::move(rec), results, {});
}

bool RunMerger::record_outcome(const RunSpec& run, const JobOutcome& outcome, const std::string& result_file,
                               const std::string& command, const std::string& stderr_file) {
    // Exit status 0 is not enough for success: merge_result still records a failure, and returns
    // false, when the file is unreadable or not completed.
    if (outcome.kind == JobOutcome::Kind::Exited && outcome.code == 0)
        return merge_result(run, result_file, command, stderr_file);
    record_failure(run, failure_status(outcome), describe(outcome), result_file, command,
                   read_stderr_tail(stderr_file));
    return false;
}

void RunMerger::keep_window(int64_t run_id, const std::vector<ScalarRecord>& scalars) {
    // With completed runs already in the database at the start, a list of this session's runs
    // would be partial, so none is kept.
    if (held_complete_) return;
    for (const ScalarRecord& s : scalars)
        if (s.module == analysis::window_module)
            merged_windows_.push_back({run_id, s.module, s.name, s.value, false, s.kernel});
}

// nullopt means the list would not cover the whole database; an empty list means that no merged
// run had window scalars.
std::optional<std::vector<StoredScalar>> RunMerger::merged_windows() const {
    if (held_complete_) return std::nullopt;
    return merged_windows_;
}

std::vector<std::string> RunMerger::take_metric_problems() { return std::exchange(problems_, {}); }

// Returns the end of the file, where the last messages are, or "" when it cannot be opened. With
// max_bytes 10, a 25-byte file gives the marker line and its last 10 bytes, so the text can begin
// in mid-line and is slightly longer than the limit.
std::string read_stderr_tail(const std::string& path, size_t max_bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    if (s.size() > max_bytes) s = "[...]\n" + s.substr(s.size() - max_bytes);
    return s;
}

}  // namespace cellsim::campaign

#include "campaign/sweep.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "common/count_text.h"
#include "campaign/campaign_lock.h"
#include "campaign/campaign_table.h"
#include "analysis/derived_metrics.h"
#include "campaign/point_interval.h"
#include "campaign/window_summary.h"
#include "campaign/merge_thread.h"
#include "campaign/process_pool.h"
#include "campaign/sweep_progress.h"
#include "campaign/run_merger.h"
#include "campaign/seed.h"
#include "campaign/worker_command.h"

namespace cellsim::campaign {
namespace fs = std::filesystem;

namespace {

// Job ids for messages, as in "12, 15".
std::string job_list(const std::vector<Submission>& subs) {
    std::string out;
    for (const Submission& s : subs) out += (out.empty() ? "" : ", ") + s.job_id;
    return out;
}

// A run's recorded command with --strict (once).
std::string with_strict(const std::string& command) {
    return command.find(" --strict") == std::string::npos ? command + " --strict" : command;
}

std::string point_label(const ParamPoint& p) { return p.empty() ? "(no parameters)" : point_text(p); }

class Sweep {
public:
    Sweep(const CampaignSpec& spec, const std::string& db_path, const SweepOptions& opt)
        : spec_(spec),
          opt_(opt),
          db_path_(db_path),
          dir_(campaign_dir(db_path)),
          lock_(dir_),
          merger_(db_path, CampaignIdentity{spec.scenario_path, spec.base_seed, spec.overrides_text(), spec.metrics,
                                            spec.scenario_identity, spec.campaign_name, spec.campaign_notes}),
          program_(opt.worker_program.empty() ? self_executable() : opt.worker_program),
          progress_(opt.progress) {
        points_ = expand_grid(spec.params);
        if (points_.empty()) throw CampaignError("the campaign grid is empty");
    }

    SweepResult run() {
        if (spec_.strict) {
            // Runs of the grid's points stored with messages or warnings
            // would be pooled with the strict runs.
            std::set<std::string> grid;
            for (const ParamPoint& p : points_) grid.insert(point_key(p));
            std::vector<const StoredRun*> warned;
            for (const StoredRun* r : merger_.stored_with_warnings())
                if (grid.count(point_key(r->params))) warned.push_back(r);
            if (!warned.empty()) return refuse_warned(warned);
        }
        // Runs that Slurm array tasks finished since the last look go in
        // first; runs still queued there are not started again here: the
        // sweep waits for them (a sweep killed while they were queued left
        // them) and only then counts the campaign complete.
        if (fs::exists(fs::path(dir_) / "slurm")) {
            CollectResult c = collect_slurm(dir_, merger_);
            pending_ = c.pending;
            queued_ = c.queued;
            if (opt_.slurm.wait) result_.adopted = static_cast<int64_t>(pending_.size());
            if (opt_.progress && (c.merged || c.failed))
                fmt::print(stderr, "sweep: collected {} completed and {} failed runs of earlier Slurm jobs\n", c.merged,
                           c.failed);
            if (opt_.progress && c.lost > 0)
                fmt::print(stderr,
                           "sweep: {} runs of earlier Slurm jobs were never run (the job left the queue "
                           "without them): planned again\n",
                           c.lost);
            if (opt_.progress && !pending_.empty())
                fmt::print(stderr, "sweep: {} {} still queued or running in Slurm job {}; {}\n",
                           counted(pending_.size(), "run"), pending_.size() == 1 ? "is" : "are", job_list(queued_),
                           opt_.slurm.wait ? "waiting for them, not starting them again" : "not started again");
        }
        int64_t start_reps = spec_.replications;
        const bool adaptive = !opt_.until.empty();
        if (adaptive) start_reps = std::max<int64_t>({start_reps, opt_.min_reps, 2});
        int64_t max_reps = opt_.max_reps > 0 ? opt_.max_reps : std::max<int64_t>(100, start_reps);
        max_reps_ = max_reps;
        if (adaptive && max_reps < start_reps)
            throw CampaignError(
                fmt::format("--max-reps {} is below the {} replications a point starts with (the campaign's "
                            "replications, and --min-reps {})",
                            max_reps, start_reps, opt_.min_reps));
        if (!opt_.until.empty() && max_reps > max_campaign_runs / static_cast<int64_t>(points_.size()))
            throw CampaignError(fmt::format("{} points x --max-reps {} is more than the {} runs a campaign plans",
                                            points_.size(), max_reps, max_campaign_runs));
        std::vector<int64_t> reps(points_.size(), start_reps);
        std::vector<bool> open(points_.size(), true);
        std::vector<PointOutcome> outcomes(points_.size());

        for (int round = 0;; ++round) {
            // A round is planned again when runs of earlier Slurm jobs that
            // it waited for were lost (cancelled, node failure).
            for (int pass = 0;; ++pass) {
                std::vector<RunSpec> todo;
                for (size_t p = 0; p < points_.size(); ++p) {
                    if (!open[p]) continue;
                    for (int64_t k = 0; k < reps[p]; ++k) {
                        std::string key = run_key(points_[p], k);
                        if (merger_.is_complete(key)) {
                            if (round == 0 && pass == 0) ++result_.already;
                            continue;
                        }
                        if (pending_.count(key)) continue;
                        todo.push_back(RunSpec{0, p, k, replication_seed(spec_.base_seed, k), points_[p]});
                    }
                }
                // Numbers in plan order (a fresh campaign numbers its runs
                // point by point); a run recorded before keeps its number.
                merger_.number_runs(todo);
                if (round == 0 && pass == 0 && opt_.progress) {
                    fmt::print(stderr, "sweep: {} x {}: {} to do, {} already in {}\n", counted(points_.size(), "point"),
                               counted(start_reps, "replication"), counted(todo.size(), "run"), result_.already,
                               db_path_);
                }
                if (!todo.empty()) execute(todo);
                if (result_.interrupted || stopped_ || result_.submitted_only) break;
                if (pending_.empty() || !opt_.slurm.wait || !wait_for_queued_jobs()) break;
                if (result_.interrupted || !pending_.empty()) break;
            }
            if (result_.interrupted || stopped_ || result_.submitted_only || !pending_.empty()) break;
            if (!adaptive) break;

            // Precision target: decide per point from the runs so far.
            CampaignTable table = load_campaign_table(db_path_);
            bool any_open = false;
            for (size_t p = 0; p < points_.size(); ++p) {
                if (!open[p]) continue;
                std::vector<analysis::Summary> s;
                for (const PrecisionTarget& target : opt_.until) {
                    std::optional<EventCounts> counts;
                    std::vector<double> values = target_values(table, target, points_[p], reps[p], counts);
                    s.push_back(point_interval(values, opt_.level, counts).summary);
                }
                outcomes[p] = PointOutcome{points_[p], reps[p], s, all_met(opt_.until, s, opt_.min_reps)};
                const int64_t next = next_replications(opt_.until, s, reps[p], opt_.min_reps, max_reps);
                if (next == reps[p]) {
                    open[p] = false;
                    continue;
                }
                reps[p] = next;
                any_open = true;
            }
            if (!any_open) break;
        }
        if (adaptive) result_.targets = outcomes;
        result_.still_queued = static_cast<int64_t>(pending_.size());
        report();
        // Not complete while runs wait in the cluster: said even with --quiet
        // when it makes the status 1.
        if (result_.still_queued > 0 && !result_.interrupted && (opt_.progress || opt_.slurm.wait))
            fmt::print(stderr, "sweep: the campaign is incomplete: {} {} still queued or running in Slurm job {}; {}\n",
                       counted(pending_.size(), "run"), pending_.size() == 1 ? "is" : "are", job_list(queued_),
                       opt_.slurm.wait
                           ? fmt::format("run the sweep again to wait for them, or `cellsim collect {}`", db_path_)
                           : fmt::format("`cellsim collect {}` merges them", db_path_));
        if (opt_.progress && !result_.submitted_only) {
            // A fresh campaign's runs are all this sweep's: their window
            // scalars were kept as they were merged.
            CampaignTable table;
            if (std::optional<std::vector<StoredScalar>> merged = merger_.merged_windows())
                table.scalars = std::move(*merged);
            else table = load_window_table(db_path_);
            for (const std::string& w : campaign_window_warnings(table)) fmt::print(stderr, "sweep: warning: {}\n", w);
            for (const std::string& n : campaign_window_notes(table)) fmt::print(stderr, "sweep: note: {}\n", n);
        }
        if (result_.interrupted) result_.exit_status = 130;
        else if (result_.failed > 0 || (result_.still_queued > 0 && !result_.submitted_only && opt_.slurm.wait) ||
                 unmet_targets() > 0)
            result_.exit_status = 1;
        else result_.exit_status = 0;
        // The campaign is finished only once its runs are in the file itself.
        try {
            merger_.close(opt_.interrupt);
        } catch (const std::runtime_error& e) {
            fmt::print(stderr, "sweep: {}\n", e.what());
            if (opt_.interrupt && opt_.interrupt->load()) result_.exit_status = 130;
            else if (result_.exit_status == 0) result_.exit_status = 1;
        }
        return result_;
    }

private:
    // --strict over stored runs that reported messages or warnings: they
    // would have failed, so the campaign cannot pass as strict. Said even
    // with --quiet, as it makes the status 1.
    SweepResult refuse_warned(const std::vector<const StoredRun*>& warned) {
        std::vector<RunMessages> messages;
        std::string numbers;
        for (size_t i = 0; i < warned.size(); ++i) {
            result_.stored_with_warnings.push_back(warned[i]->run_number);
            messages.push_back(merger_.stored_messages(*warned[i]));
            if (i < 20) numbers += fmt::format(" {}", warned[i]->run_number);
        }
        if (warned.size() > 20) numbers += " ...";
        fmt::print(stderr,
                   "sweep: --strict: {} {} already in {} reported messages or warnings, which fail a strict run "
                   "(runs{}); nothing was run:\n",
                   warned.size(), warned.size() == 1 ? "run" : "runs", db_path_, numbers);
        for (const std::string& l : warning_summary(messages)) fmt::print(stderr, "  {}\n", l);
        fmt::print(stderr,
                   "sweep: they stay in {} as they were (`cellsim results {} --warnings` shows what each reported); "
                   "one of them alone, failing on what it reports: {}\n",
                   db_path_, db_path_, with_strict(warned.front()->command));
        result_.exit_status = 1;
        return result_;
    }

    int64_t unmet_targets() const {
        int64_t n = 0;
        for (const PointOutcome& o : result_.targets) n += !o.met;
        return n;
    }

    // A target metric's values over replications 0..reps-1 of a point. A
    // probability's counts go to `counts`, for its interval from counts.
    std::vector<double> target_values(const CampaignTable& t, const PrecisionTarget& target, const ParamPoint& point,
                                      int64_t reps, std::optional<EventCounts>& counts) {
        std::string pkey = point_key(point);
        std::map<int64_t, int64_t> rep_of_run;
        for (const StoredRun& r : t.runs)
            if (r.complete && r.replication >= 0 && r.replication < reps && point_key(r.params) == pkey)
                rep_of_run[r.run_id] = r.replication;
        std::map<int64_t, double> value_of, events_of, trials_of;
        std::set<std::string> modules;
        bool any_metric = false;
        for (const StoredScalar& s : t.scalars) {
            if (s.module == analysis::derived_module && rep_of_run.count(s.run_id) &&
                probability_of(s.name) == target.metric)
                (s.name.str().ends_with(" (events)") ? events_of : trials_of)[s.run_id] = s.value;
            if (!metric_matches(target.metric, s.module, s.name)) continue;
            any_metric = true;
            if (!rep_of_run.count(s.run_id)) continue;
            modules.insert(s.module);
            value_of[s.run_id] = s.value;
        }
        if (!any_metric && !t.scalars.empty())
            throw CampaignError(fmt::format("--until: no run wrote a scalar or metric \"{}\"", target.metric));
        if (modules.size() > 1)
            throw CampaignError(fmt::format("--until: \"{}\" is written by {} modules; write MODULE:NAME",
                                            target.metric, modules.size()));
        std::vector<double> values;
        EventCounts c;
        bool complete = true;
        for (const auto& [run, v] : value_of) {
            values.push_back(v);
            auto e = events_of.find(run), n = trials_of.find(run);
            if (e == events_of.end() || n == trials_of.end()) {
                complete = false;
                continue;
            }
            c.events.push_back(e->second);
            c.trials.push_back(n->second);
        }
        if (complete && !values.empty() && !events_of.empty()) counts = std::move(c);
        return values;
    }

    // Adds to the planned total before anything starts, so that progress has the right denominator
    // across rounds. Metric problems are taken from the merger after each batch and printed even
    // without progress output.
    void execute(const std::vector<RunSpec>& todo) {
        result_.planned += static_cast<int64_t>(todo.size());
        progress_.set_total(result_.planned + result_.adopted);
        if (opt_.executor == ExecutorKind::Slurm) execute_slurm(todo);
        else execute_local(todo);
        for (const std::string& p : merger_.take_metric_problems()) fmt::print(stderr, "sweep: warning: {}\n", p);
    }

    // A worker's result file and standard error.
    static std::pair<std::string, std::string> run_files(const fs::path& work, const RunSpec& r) {
        std::string base = (work / fmt::format("run-{}", r.run_number)).string();
        return {base + ".db", base + ".err"};
    }

    void finished(const RunSpec& run, const JobOutcome& o, const std::string& result_file,
                  const std::string& err_file) {
        bool ok = merger_.record_outcome(run, o, result_file, reproduce_command(program_, spec_, run), err_file);
        std::lock_guard<std::mutex> lock(counts_mutex_);
        if (ok) {
            ++result_.completed;
        } else {
            ++result_.failed;
            failed_numbers_.push_back(run.run_number);
            if (opt_.stop_on_error) stopped_ = true;
        }
    }

    // The runs of a batch in transactions of as many runs as one copies
    // from their files (ResultsDb::max_attached_runs), all but the last
    // committed without a sync, which the last one's makes for them all.
    // Their workers' files go once the runs are on disk in the campaign's
    // file, so a sweep killed (or a system stopped) before the last commit
    // loses only runs that a resumed sweep runs again.
    void merge_ended(const std::vector<RunSpec>& todo, const fs::path& work, const std::vector<EndedJob>& ended) {
        struct SyncRestored {
            RunMerger& merger;
            ~SyncRestored() {
                try {
                    merger.sync_each_commit(true);
                } catch (const std::exception&) {
                    // A merge that failed stops the merging: no commit follows.
                }
            }
        } restored{merger_};
        for (size_t from = 0; from < ended.size(); from += ResultsDb::max_attached_runs) {
            const size_t to = std::min(ended.size(), from + ResultsDb::max_attached_runs);
            merger_.sync_each_commit(to == ended.size());
            std::vector<std::string> keys;
            for (size_t i = from; i < to; ++i) keys.push_back(todo[ended[i].id].key());
            ResultsDb::Batch batch = merger_.batch(keys);
            for (size_t i = from; i < to; ++i) {
                const RunSpec& r = todo[ended[i].id];
                auto [db, err] = run_files(work, r);
                finished(r, ended[i].outcome, db, err);
            }
            batch.commit();
        }
        std::error_code ec;
        for (const EndedJob& e : ended) {
            auto [db, err] = run_files(work, todo[e.id]);
            // A worker writes its new file through a rollback journal, which
            // it removes: these two are all it leaves (what a worker killed
            // in a write leaves goes with the directory).
            for (const std::string& f : {db, err}) fs::remove(f, ec);
        }
    }

    void execute_local(const std::vector<RunSpec>& todo) {
        fs::path work = fs::path(dir_) / "local";
        std::error_code ec;
        fs::remove_all(work, ec);  // left by a sweep that was killed: we hold the lock
        fs::create_directories(work);
        size_t next = 0;
        int64_t running = 0;
        MergeThread merging([&](const std::vector<EndedJob>& ended) { merge_ended(todo, work, ended); },
                            std::chrono::milliseconds(100), ResultsDb::max_attached_runs);
        PoolCallbacks cb;
        cb.next = [&]() -> std::optional<Job> {
            if (next >= todo.size() || stopped_) return std::nullopt;
            const RunSpec& r = todo[next++];
            auto [db, err] = run_files(work, r);
            ++running;
            return Job{worker_argv(program_, spec_, r, db),
                       err,
                       opt_.run_timeout_s,
                       {std::string(scratch_results_variable) + "=1"}};
        };
        cb.done = [&](size_t id, const JobOutcome& o) {
            --running;
            // A worker that failed stops the sweep at once; one that exited
            // 0 without a usable result stops it once merged.
            if (opt_.stop_on_error && !(o.kind == JobOutcome::Kind::Exited && o.code == 0)) stopped_ = true;
            merging.push({id, o});
            progress_.update(done_count(), failed_count(), running);
            return !stopped_ && !merging.failed();
        };
        cb.tick = [&](size_t n) { progress_.update(done_count(), failed_count(), static_cast<int64_t>(n)); };
        cb.interrupt = opt_.interrupt;
        int jobs = opt_.jobs > 0 ? opt_.jobs : available_cores();
        bool whole = run_pool(jobs, cb);
        merging.finish();
        fs::remove_all(work, ec);  // every run's files are merged or given up
        progress_.update(done_count(), result_.failed, 0, true);
        progress_.finish();
        if (!whole) result_.interrupted = true;
    }

    void execute_slurm(const std::vector<RunSpec>& todo) {
        SlurmManifest m;
        m.scenario_path = spec_.scenario_path;
        m.base_seed = spec_.base_seed;
        m.overrides = spec_.overrides_text();
        m.metrics = spec_.metrics;
        m.scenario_identity = spec_.scenario_identity;
        m.campaign_name = spec_.campaign_name;
        m.campaign_notes = spec_.campaign_notes;
        m.timeout_s = opt_.run_timeout_s;
        // The tasks add the output options: they know where their files go.
        for (const RunSpec& r : todo)
            m.runs.push_back({r, run_argv(program_, spec_, r), reproduce_command(program_, spec_, r)});
        Submission s = submit_array(dir_, m, opt_.slurm, program_);
        if (opt_.progress)
            fmt::print(stderr, "sweep: submitted {} as Slurm job array {}\n", counted(todo.size(), "run"), s.job_id);
        if (!opt_.slurm.wait) {
            result_.submitted_only = true;
            return;
        }
        CollectResult merged;
        bool whole = false;
        {
            // Runs merged as the tasks finish them, while the array runs.
            // The manifest goes with the block: collect_slurm reads it
            // again, and a campaign's manifest is large.
            const SlurmManifest held = std::move(m);
            ArrayMerge merging(s, held);
            whole = wait_for_array(s, opt_.slurm.poll_s, opt_.interrupt, [&](int64_t) {
                merging.step(merger_, merged);
                progress_.update(done_count() + merging.done(), result_.failed + merged.failed, 0);
            });
        }
        account(merged);
        progress_.finish();
        if (!whole) {
            // The array goes on in the cluster; a later sweep or collect
            // picks up what it finishes.
            result_.interrupted = true;
            return;
        }
        CollectResult c = collect_slurm(dir_, merger_);
        account(c);
        // Still queued when squeue stopped answering: waited for like the
        // runs of earlier jobs, never counted complete.
        pending_ = c.pending;
        queued_ = c.queued;
        int64_t lost = 0;
        for (const RunSpec& r : todo) {
            own_.insert(r.key());
            lost += !recorded_.count(r.key()) && !c.pending.count(r.key());
        }
        if (lost > 0) {
            // Tasks that never ran their runs (cancelled, node failure).
            result_.failed += lost;
            fmt::print(stderr, "sweep: {} of job {} left no result; a later sweep runs {} again\n",
                       counted(lost, "run"), s.job_id, lost == 1 ? "it" : "them");
        }
        if (c.failed + merged.failed > 0 && opt_.stop_on_error) stopped_ = true;
    }

    // Waits until the Slurm jobs that hold queued runs of this campaign
    // (submitted by an earlier sweep, or by this one when squeue stopped
    // answering) have left the queue, then merges what they wrote. Runs
    // they lost are no longer pending: the caller plans them again. Returns
    // false when interrupted.
    bool wait_for_queued_jobs() {
        progress_.set_total(result_.planned + result_.adopted);
        for (const Submission& s : queued_) {
            // Merged as their tasks finish them, as for the sweep's own array.
            const SlurmManifest m = SlurmManifest::read(s.dir + "/manifest.tsv");
            ArrayMerge merging(s, m);
            CollectResult merged;
            bool whole = wait_for_array(s, opt_.slurm.poll_s, opt_.interrupt, [&](int64_t) {
                merging.step(merger_, merged);
                progress_.update(done_count() + merging.done(), result_.failed + merged.failed, 0);
            });
            account(merged);
            if (!whole) {
                progress_.finish();
                result_.interrupted = true;
                return false;
            }
        }
        progress_.finish();
        CollectResult c = collect_slurm(dir_, merger_);
        account(c);
        int64_t lost = 0;
        for (const std::string& key : pending_) lost += !recorded_.count(key) && !c.pending.count(key);
        if (lost > 0 && opt_.progress)
            fmt::print(stderr, "sweep: {} of Slurm jobs left no result; running {} again\n", counted(lost, "run"),
                       lost == 1 ? "it" : "them");
        for (const std::string& key : pending_)
            result_.adopted -= !own_.count(key) && !recorded_.count(key) && !c.pending.count(key);
        pending_ = c.pending;
        queued_ = c.queued;
        return true;
    }

    // Counts the runs a collection merged or recorded as failed.
    void account(const CollectResult& c) {
        for (const CollectResult::Recorded& r : c.recorded) {
            recorded_.insert(r.key);
            if (r.complete) {
                ++result_.completed;
            } else {
                ++result_.failed;
                failed_numbers_.push_back(r.run_number);
            }
        }
    }

    int64_t done_count() const {
        std::lock_guard<std::mutex> lock(counts_mutex_);
        return result_.completed + result_.failed;
    }
    int64_t failed_count() const {
        std::lock_guard<std::mutex> lock(counts_mutex_);
        return result_.failed;
    }

    void report() {
        if (!opt_.progress) return;
        if (result_.submitted_only) {
            fmt::print(stderr, "sweep: not waiting; run `cellsim collect {}` once the job has finished\n", db_path_);
            return;
        }
        std::string line = fmt::format("sweep: {}: {} completed, {} failed",
                                       counted(result_.planned + result_.adopted, "run"), result_.completed,
                                       result_.failed);
        if (!failed_numbers_.empty()) {
            std::sort(failed_numbers_.begin(), failed_numbers_.end());
            line += failed_numbers_.size() == 1 ? " (run" : " (runs";
            for (size_t i = 0; i < failed_numbers_.size() && i < 20; ++i)
                line += fmt::format(" {}", failed_numbers_[i]);
            if (failed_numbers_.size() > 20) line += " ...";
            line += fmt::format("; `cellsim results {}` shows why, and each failed run's command)", db_path_);
        }
        if (result_.interrupted) line += "; interrupted: run the sweep again to finish";
        fmt::print(stderr, "{}\n", line);
        if (const auto& w = merger_.warnings(); !w.empty()) {
            fmt::print(stderr, "sweep: {} {} had warnings (`cellsim results {} --warnings` shows them all):\n",
                       w.size(), w.size() == 1 ? "run" : "runs", db_path_);
            for (const std::string& l : warning_summary(w)) fmt::print(stderr, "  {}\n", l);
        }
        if (!result_.targets.empty()) {
            int met = 0;
            for (const PointOutcome& o : result_.targets) met += o.met;
            std::string names;
            for (const PrecisionTarget& t : opt_.until) names += (names.empty() ? "" : " and ") + t.str();
            fmt::print(
                stderr,
                "sweep: precision target{} {} ({:g} % intervals, judged from {} replications): met at {} of {}\n",
                opt_.until.size() > 1 ? "s" : "", names, 100 * opt_.level, opt_.min_reps, met,
                counted(result_.targets.size(), "point"));
            for (const PointOutcome& o : result_.targets)
                for (size_t i = 0; i < o.summary.size(); ++i)
                    fmt::print(stderr, "  {:<8} {:>4} reps  {}mean {:<12} half-width {:<12} {}\n",
                               i > 0   ? ""
                               : o.met ? "met"
                                       : "NOT met",
                               o.replications, opt_.until.size() > 1 ? opt_.until[i].metric + ": " : "",
                               fmt::format("{:.6g}", o.summary[i].mean), fmt::format("{:.6g}", o.summary[i].halfwidth),
                               i > 0 ? "" : point_label(o.point));
            if (met < static_cast<int>(result_.targets.size()) && !result_.interrupted)
                fmt::print(stderr,
                           "sweep: the target is not met at {} of {} points within --max-reps {} (status 1); run the "
                           "sweep again with a larger --max-reps to add replications\n",
                           result_.targets.size() - met, result_.targets.size(), max_reps_);
        }
    }

    const CampaignSpec& spec_;
    const SweepOptions& opt_;
    std::string db_path_;
    std::string dir_;
    CampaignLock lock_;
    RunMerger merger_;
    std::string program_;
    SweepProgress progress_;
    std::vector<ParamPoint> points_;
    std::set<std::string> pending_;   // run keys queued in Slurm jobs
    std::vector<Submission> queued_;  // those jobs
    std::set<std::string> recorded_;  // run keys collected from Slurm jobs by this sweep
    std::set<std::string> own_;       // run keys this sweep submitted
    SweepResult result_;
    // result_'s counts and failed_numbers_, which the merging thread adds to
    mutable std::mutex counts_mutex_;
    std::atomic<bool> stopped_{false};
    std::vector<int64_t> failed_numbers_;
    int64_t max_reps_ = 0;
};

}  // namespace

// The Sweep is local, so its lock and merger are gone by the time the caller gets the result.
// Setup errors such as an empty grid leave as exceptions and not as an exit status.
SweepResult run_sweep(const CampaignSpec& spec, const std::string& db_path, const SweepOptions& opt) {
    Sweep s(spec, db_path, opt);
    return s.run();
}

}  // namespace cellsim::campaign

/*
 * Evaluates one numeric parameter at chosen values by running campaign sweeps. dimension_spec
 * turns a list of values and a replication count into a campaign; the function from
 * campaign_evaluator sweeps it into the database, reloads the whole table and returns one row of
 * metric values per parameter value. check_parameter and check_dimension test a request without
 * running a sweep. A stage that cannot deliver its values ends in DimensionStopped, which carries
 * an exit status.
 */
#include "campaign/dimension_campaign.h"

#include <map>
#include <variant>

#include <fmt/format.h>

#include "campaign/campaign_db.h"
#include "campaign/campaign_table.h"
#include "campaign/grid.h"
#include "campaign/target_names.h"
#include "common/count_text.h"

namespace cellsim::campaign {

namespace {

std::string values_text(const std::vector<double>& xs) {
    std::string out;
    for (double x : xs) out += (out.empty() ? "" : ",") + value_text(Value{x});
    return out;
}

}  // namespace

CampaignSpec dimension_spec(const DimensionCampaign& dc, const std::vector<double>& xs, int64_t reps) {
    CampaignArgs args = dc.args;
    args.vary = {dc.param + "=" + values_text(xs)};
    args.reps = reps;
    // The first resolve shows which other parameters the scenario varies. Only when one of them
    // needs pinning is the campaign resolved again, now with that parameter added to args.vary as
    // a single value.
    CampaignSpec spec = resolve_campaign(args);
    // Another parameter of the scenario's [campaign.vary] takes the one
    // value --set gives it.
    bool again = false;
    for (const CampaignParam& p : spec.params) {
        if (p.path == dc.param || p.values.size() <= 1) continue;
        std::string given;
        // Without a break the last matching override wins. The equals sign is part of the prefix,
        // so an override of "a.bc" is not taken for "a.b".
        for (const std::string& o : dc.args.overrides)
            if (o.starts_with(p.path + "=")) given = o;
        if (given.empty())
            throw CampaignError(fmt::format(
                "the scenario's [campaign.vary] also varies '{}' over {} values; dimension varies '{}' alone: give "
                "the other one value with --set {}=VALUE",
                p.path, p.values.size(), dc.param, p.path));
        args.vary.push_back(given);
        again = true;
    }
    return again ? resolve_campaign(args) : spec;
}

void check_parameter(const DimensionCampaign& dc) {
    // A named parameter is a number; an attribute path must hold one.
    if (dc.param.find('.') != std::string::npos) {
        Scenario sc = load_scenario(dc.args.scenario);
        for (const std::string& o : dc.args.overrides) apply_override(sc, o);
        bool found = false;
        for (const auto& [key, value] : scenario_entries(sc)) {
            if (key != dc.param) continue;
            found = true;
            const Value v = parse_value_text(value);
            if (!std::holds_alternative<double>(v) && !std::holds_alternative<int64_t>(v))
                throw CampaignError(
                    fmt::format("--param {}: its value {} is not a number; dimension searches "
                                "a numeric parameter",
                                dc.param, value));
        }
        (void)found;  // an unknown path is refused when the campaign is resolved
    }
}

void check_dimension(const DimensionCampaign& dc, const std::vector<DimensionTarget>& targets, double at) {
    const CampaignSpec spec = dimension_spec(dc, {at}, 1);
    std::vector<PrecisionTarget> until;
    for (const DimensionTarget& t : targets) until.push_back(PrecisionTarget{t.metric, false, 1});
    try {
        check_targets(spec, until);
    } catch (const CampaignError& e) {
        // "--until "M:halfwidth<=1": why" -> "--target: why"
        std::string why = e.what();
        const size_t at_colon = why.find("\": ");
        // The offset 3 skips the quote, the colon and the space. A message of another shape is
        // kept whole behind the new prefix.
        if (why.starts_with("--until") && at_colon != std::string::npos) why = why.substr(at_colon + 3);
        throw CampaignError("--target: " + why);
    }
}

DimensionEvaluator campaign_evaluator(const DimensionCampaign& dc, const DimensionTarget& target, int64_t* runs_done) {
    // dc and target are captured by value so the returned function can outlive the arguments, but
    // runs_done stays a raw pointer and must remain valid for as long as the function is called.
    return [dc, target, runs_done](const std::vector<double>& xs, int64_t reps) {
        const CampaignSpec spec = dimension_spec(dc, xs, reps);
        const SweepResult r = run_sweep(spec, dc.db_path, dc.sweep);
        // Counted before the checks that throw, so the completed runs of an interrupted stage are
        // included too.
        if (runs_done) *runs_done += r.completed;
        if (r.interrupted)
            throw DimensionStopped(
                fmt::format("interrupted; the runs so far are in {}: the same command resumes", dc.db_path), 130);
        // Waiting for the queue is reported only while nothing has failed; with a failure, the
        // next check reports that instead.
        if (r.failed == 0 && (r.submitted_only || r.still_queued > 0))
            throw DimensionStopped(
                fmt::format("{} of this stage queued in Slurm; once they have run, the same command goes on "
                            "from there (their results merge into {})",
                            counted(r.still_queued > 0 ? r.still_queued : r.planned, "run"), dc.db_path),
                1);
        if (r.failed > 0 || r.exit_status != 0)
            throw DimensionStopped(
                fmt::format("{} failed; `cellsim results {}` shows why", counted(r.failed, "run"), dc.db_path), 1);
        const CampaignTable t = load_campaign_table(dc.db_path);
        // Run id -> (point, replication) of the runs wanted.
        std::map<int64_t, std::pair<size_t, int64_t>> wanted;
        std::vector<ParamFilter> at;
        for (double x : xs) at.push_back(ParamFilter{dc.param, value_text(Value{x})});
        for (size_t i = 0; i < t.runs.size(); ++i) {
            const StoredRun& run = t.runs[i];
            // The database may hold more replications than this stage asks for: with reps 5, a
            // stored replication 7 is passed over.
            if (!run.complete || run.replication < 0 || run.replication >= reps) continue;
            // xs should hold distinct values: a run goes under the last one it matches, so the row
            // of an equal earlier one would stay unfilled.
            for (size_t j = 0; j < xs.size(); ++j)
                if (at[j].matches(run.params)) wanted[run.run_id] = {j, run.replication};
        }
        std::vector<std::vector<double>> values(xs.size(), std::vector<double>(static_cast<size_t>(reps), NAN));
        // A separate flag marks a filled cell, because a stored value that is itself NaN would
        // look like an empty one.
        std::vector<std::vector<bool>> seen(xs.size(), std::vector<bool>(static_cast<size_t>(reps), false));
        for (const StoredScalar& s : t.scalars) {
            auto w = wanted.find(s.run_id);
            if (w == wanted.end() || !metric_matches(target.metric, s.module, s.name)) continue;
            auto [j, k] = w->second;
            if (seen[j][static_cast<size_t>(k)])
                throw CampaignError(
                    fmt::format("--target {}: \"{}\" is written by several modules; write "
                                "MODULE:NAME",
                                target.str(), target.metric));
            seen[j][static_cast<size_t>(k)] = true;
            values[j][static_cast<size_t>(k)] = s.value;
        }
        // Catches runs that are absent as well as those lacking the metric, so the returned matrix
        // has no unfilled cell.
        for (size_t j = 0; j < xs.size(); ++j)
            for (int64_t k = 0; k < reps; ++k)
                if (!seen[j][static_cast<size_t>(k)])
                    throw DimensionStopped(fmt::format("replication {} at {}={} wrote no \"{}\" in {}", k, dc.param,
                                                       value_text(Value{xs[j]}), target.metric, dc.db_path),
                                           1);
        return values;
    };
}

int64_t stored_runs(const std::string& db_path) {
    const CampaignTable t = load_campaign_table(db_path);
    int64_t n = 0;
    for (const StoredRun& r : t.runs) n += r.complete;
    return n;
}

}  // namespace cellsim::campaign

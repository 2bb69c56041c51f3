/*
 * Turns the run rows of a campaign database into StoredRun records and serves their scalars,
 * messages and vectors. Opening a view reads the runs once, with their attributes and parameters,
 * and keeps them sorted by run number. Scalars, messages and vectors are fetched from the database
 * when asked for, by run_id. The runs and the scalars take their repeated texts from the view's
 * one pool. Scalars and messages walk the kept runs, so they come before take_runs, which empties
 * that list.
 */
#include "campaign/campaign_db.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

namespace cellsim::campaign {

namespace {

// From a row handed over (its texts moved) or one only read (copied).
// `pool` null: every text a copy of the run's own (a run read on its own
// is not worth the pool's hashing).
template <class Row>
StoredRun stored_run_from(Row&& row, TextPool* pool) {
    // For a const row this reference is const too, so the std::move calls below copy; for a row
    // handed over they empty its record.
    auto&& rec = row.record;
    auto text = [pool](auto&& t) {
        return pool ? (*pool)(std::forward<decltype(t)>(t)) : SharedText(std::string(std::forward<decltype(t)>(t)));
    };
    StoredRun s;
    s.run_id = row.run_id;
    s.run_number = rec.run_number;
    s.seed = rec.seed;
    s.status = std::move(rec.status);
    s.complete = rec.complete;
    s.stderr_text = std::move(rec.stderr_text);
    s.command = std::move(rec.command);
    s.scenario = text(std::move(rec.scenario));
    s.warnings = rec.warnings;
    s.whole_run_names = rec.whole_run_names;
    s.attrs.reserve(rec.attrs.size());
    for (auto& [name, value] : rec.attrs) {
        // Compared before the move below empties name and value. The text "7" gives replication 7,
        // and text without a leading number gives 0; without the attribute it stays -1.
        if (name == attr_replication) s.replication = std::strtoll(value.c_str(), nullptr, 10);
        else if (name == attr_base_seed) s.base_seed = value;
        s.attrs.emplace_back(text(std::move(name)), text(std::move(value)));
        // Reads the stored pair, since name and value may have been moved from by now.
        if (s.attrs.back().first == attr_overrides) s.overrides = s.attrs.back().second;
    }
    for (auto& [name, value] : rec.params) s.params.push_back({std::move(name), std::move(value)});
    return s;
}

}  // namespace

StoredRun stored_run(const RunRow& row) { return stored_run_from(row, nullptr); }

StoredRun stored_run(RunRow&& row) { return stored_run_from(std::move(row), nullptr); }

StoredRun stored_run(RunRow&& row, TextPool& pool) { return stored_run_from(std::move(row), &pool); }

std::string StoredRun::attr(const std::string& name) const {
    for (const auto& [n, v] : attrs)
        if (n == name) return v;
    return "";
}

// With parameters load=75 and cells=16, replication 3 and no campaign name this gives
// "campaign/load=75,cells=16/3"; without parameters the point is "-".
std::string StoredRun::label() const {
    if (replication < 0) return "";
    std::string point;
    for (const ParamValue& p : params) point += fmt::format("{}{}={}", point.empty() ? "" : ",", p.path, p.value);
    std::string name = attr(attr_campaign);
    return fmt::format("{}/{}/{}", name.empty() ? "campaign" : name, point.empty() ? "-" : point, replication);
}

CampaignView::CampaignView(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(fmt::format("{}: no such campaign database", path));
    db_ = std::make_unique<ResultsDb>(path, ResultsDb::Access::ReadOnly);
    db_->for_each_run([&](RunRow&& row) { runs_.push_back(stored_run(std::move(row), pool_)); });
    // Stable, so runs that share a number keep the order in which the database gave them.
    std::stable_sort(runs_.begin(), runs_.end(),
                     [](const StoredRun& a, const StoredRun& b) { return a.run_number < b.run_number; });
}

std::vector<RunMessages> CampaignView::messages() const {
    std::vector<RunMessages> out;
    for (const StoredRun& r : runs_) {
        // The count decides, not the list: a run with only breakpoint messages still gets an
        // entry, with no messages in it.
        if (r.warnings == 0) continue;
        RunMessages m{r.run_number, r.label(), {}};
        for (MessageRecord& rec : db_->read_messages(r.run_id))
            if (rec.kind != "breakpoint") m.messages.push_back(std::move(rec));
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<StoredScalar> CampaignView::scalars() const {
    std::vector<StoredScalar> out;
    // Counted only to size the reserve: 100 complete runs whose first has 40 scalars reserve 4000
    // entries.
    const size_t complete = std::count_if(runs_.begin(), runs_.end(), [](const StoredRun& r) { return r.complete; });
    for (const StoredRun& r : runs_) {
        if (!r.complete) continue;
        std::vector<ScalarRow> scalars = db_->read_scalars(r.run_id);
        // The runs of a campaign mostly write alike: room for every run as
        // many as the first, rather than the doubling's three times that.
        if (out.empty()) out.reserve(complete * scalars.size());
        for (ScalarRow& s : scalars)
            out.push_back(
                {r.run_id, pool_(std::move(s.module)), pool_(std::move(s.name)), s.value, s.derived, s.kernel});
    }
    return out;
}

std::vector<VectorRecord> CampaignView::vectors(int64_t run_id) const { return db_->read_vectors(run_id); }

std::vector<VectorRecord> CampaignView::metric_vectors(int64_t run_id) const {
    return db_->read_vectors(run_id, "metrics");
}

}  // namespace cellsim::campaign

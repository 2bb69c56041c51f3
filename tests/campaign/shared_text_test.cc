// The texts a campaign's runs hold alike are held once: the pool's
// handles, a table read from a file, and the stored metrics rewritten in
// place of the scalars they replace.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "campaign/campaign_table.h"
#include "campaign/shared_text.h"
#include "campaign/stored_metrics.h"
#include "cellsim/results_db.h"
#include "test_support.h"

namespace {

using cellsim::campaign::CampaignTable;
using cellsim::campaign::SharedText;
using cellsim::campaign::StoredScalar;
using cellsim::campaign::TextPool;

int sign(int v) { return (v > 0) - (v < 0); }
int sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

// Texts past the short-string buffer, and ones that differ in their last
// character or only in length.
TEST(SharedText, ReadsComparesAndOrdersAsItsText) {
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "Input Stream 0.Packets Received (packets)",
                                            "Input Stream 0.Packets Received (packets) (window)",
                                            "Input Stream 0.Packets Received (packetz)",
                                            "net.queue"};
    TextPool one, other;
    for (const std::string& a : texts) {
        const SharedText x = one(a);
        EXPECT_EQ(x.str(), a);
        EXPECT_EQ(x.size(), a.size());
        EXPECT_EQ(fmt::format("[{}]", x), "[" + a + "]");
        EXPECT_EQ(x + ":" + x, a + ":" + a);
        // One copy per text in a pool, whichever form the text comes in.
        EXPECT_EQ(&one(std::string(a)).str(), &x.str()) << a;
        for (const std::string& b : texts) {
            SCOPED_TRACE(a + " against " + b);
            const SharedText y = other(b);  // another pool: the texts decide
            const int expected = sign(a.compare(b));
            EXPECT_EQ(x == y, expected == 0);
            EXPECT_EQ(x == b, expected == 0);
            EXPECT_EQ(x == b.c_str(), expected == 0);
            EXPECT_EQ(b == x, expected == 0);
            EXPECT_EQ(sign(x <=> y), expected);
            EXPECT_EQ(sign(x <=> b), expected);
            EXPECT_EQ(sign(x <=> b.c_str()), expected);
            EXPECT_EQ(x < y, a < b);
        }
    }
    EXPECT_TRUE(SharedText().empty());
    // A handle moved from (a vector's scalars moved up) reads "", the
    // handle it moved into the text.
    SharedText from = one(texts[2]), into = std::move(from);
    EXPECT_EQ(from.str(), "");  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(into.str(), texts[2]);
    from = std::move(into);
    EXPECT_EQ(into.str(), "");  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(from.str(), texts[2]);
}

// A campaign of runs writing the same scenario-wide texts and scalar
// names, each run its own command line.
TEST(SharedText, ACampaignTableHoldsTheRunsCommonTextsOnce) {
    const std::string db_path = campaign_test::fresh_dir("shared_texts") + "/c.db";
    const std::string scenario_text(2000, 's');
    {
        cellsim::ResultsDb db(db_path);
        for (int k = 0; k < 4; ++k) {
            cellsim::RunRecord rec;
            rec.run_number = k + 1;
            rec.scenario = "/studies/a scenario file of a long name.toml";
            rec.seed = 10 + k;
            rec.status = "completed";
            rec.complete = true;
            rec.attrs = {{"campaign scenario", scenario_text},
                         {"replication", std::to_string(k)},
                         {"overrides", "net.queue.Handover Time=exponential (300)"},
                         {"command line", fmt::format("cellsim run a.toml --seed {} --out run-{}.db", 10 + k, k)}};
            rec.params = {{"load", "75"}};
            cellsim::RunResults res;
            res.scalars.push_back({"net.queue", "Input Stream 0.Packets Received (packets)", 100.0 + k});
            res.scalars.push_back({"net.source", "Erlangs", 75.0});
            db.write_run(rec, res);
        }
    }
    const CampaignTable t = cellsim::campaign::load_campaign_table(db_path);
    ASSERT_EQ(t.runs.size(), 4u);
    ASSERT_EQ(t.scalars.size(), 8u);
    const cellsim::campaign::StoredRun& first = t.runs.front();
    for (const cellsim::campaign::StoredRun& r : t.runs) {
        SCOPED_TRACE(r.run_number);
        ASSERT_EQ(r.attrs.size(), first.attrs.size());
        EXPECT_EQ(&r.scenario.str(), &first.scenario.str());
        EXPECT_EQ(&r.overrides.str(), &first.overrides.str());
        EXPECT_EQ(r.overrides, "net.queue.Handover Time=exponential (300)");
        for (size_t a = 0; a < r.attrs.size(); ++a) {
            EXPECT_EQ(&r.attrs[a].first.str(), &first.attrs[a].first.str()) << r.attrs[a].first;
            const bool alike = r.attrs[a].second == first.attrs[a].second;
            EXPECT_EQ(&r.attrs[a].second.str() == &first.attrs[a].second.str(), alike) << r.attrs[a].first;
        }
        EXPECT_EQ(r.attr("campaign scenario"), scenario_text);
        EXPECT_EQ(r.replication, r.run_number - 1);
    }
    for (const StoredScalar& s : t.scalars) {
        const StoredScalar& like = s.module == "net.queue" ? t.scalars[0] : t.scalars[1];
        EXPECT_EQ(&s.module.str(), &like.module.str()) << s.module;
        EXPECT_EQ(&s.name.str(), &like.name.str()) << s.name;
    }
}

// Stored metrics recomputed over scalars held run after run: a run keeps
// its other scalars in order, then gets the metrics, whether it stored
// them (each in its place), stored none (every later run moves up) or
// stored more than it gets.
struct RewriteCase {
    const char* name;
    std::vector<StoredScalar> scalars;  // by run
};

StoredScalar base(int64_t run, const char* name, double v) { return {run, "net.queue", name, v, false}; }
StoredScalar stored(int64_t run, const char* name, double v) { return {run, "metrics", name, v, true}; }

class StoredMetricRewrite : public testing::TestWithParam<RewriteCase> {};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

TEST_P(StoredMetricRewrite, EachRunKeepsItsScalarsThenTheMetrics) {
    const RewriteCase& c = GetParam();
    CampaignTable t;
    t.scalars = c.scalars;
    const std::vector<cellsim::DerivedMetric> metrics = {cellsim::campaign::parse_metric_expr("sum=a + b"),
                                                         cellsim::campaign::parse_metric_expr("twice={sum} * 2")};
    std::vector<std::string> problems;
    cellsim::campaign::evaluate_stored_metrics(t, metrics, &problems);
    EXPECT_TRUE(problems.empty()) << problems.front();

    // Expected: per run as first met, its scalars but the stored values of
    // "sum" and "twice", then both as computed from its a and b.
    std::vector<std::string> want, got;
    std::vector<int64_t> runs;
    for (const StoredScalar& s : c.scalars)
        if (std::find(runs.begin(), runs.end(), s.run_id) == runs.end()) runs.push_back(s.run_id);
    for (int64_t run : runs) {
        double a = 0, b = 0;
        for (const StoredScalar& s : c.scalars) {
            if (s.run_id != run) continue;
            if (s.name == "a") a = s.value;
            if (s.name == "b") b = s.value;
            if (!(s.derived && (s.name == "sum" || s.name == "twice")))
                want.push_back(fmt::format("{} {}:{}={:g}", run, s.module, s.name, s.value));
        }
        want.push_back(fmt::format("{} metrics:sum={:g}", run, a + b));
        want.push_back(fmt::format("{} metrics:twice={:g}", run, 2 * (a + b)));
    }
    for (const StoredScalar& s : t.scalars)
        got.push_back(fmt::format("{} {}:{}={:g}", s.run_id, s.module, s.name, s.value));
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StoredMetricRewrite,
    testing::Values(RewriteCase{"every_run_stored_them",
                                {base(1, "a", 1), base(1, "b", 2), stored(1, "sum", 9), stored(1, "twice", 9),
                                 base(2, "a", 3), base(2, "b", 4), stored(2, "sum", 9), stored(2, "twice", 9)}},
                    RewriteCase{"no_run_stored_them",
                                {base(1, "a", 1), base(1, "b", 2), base(2, "a", 3), base(2, "b", 4), base(3, "a", 5),
                                 base(3, "b", 6)}},
                    RewriteCase{"stored_in_the_middle_and_beside_another_metric",
                                {base(1, "a", 1), stored(1, "twice", 9), stored(1, "other", 7), base(1, "b", 2),
                                 base(2, "a", 3), base(2, "b", 4)}},
                    RewriteCase{"some_runs_stored_them_some_more_than_once",
                                {base(1, "a", 1), base(1, "b", 2), base(2, "a", 3), base(2, "b", 4),
                                 stored(2, "sum", 9), stored(2, "sum", 9), stored(2, "twice", 9), stored(2, "twice", 9),
                                 stored(2, "sum", 9), base(3, "a", 5), base(3, "b", 6), base(4, "a", 7),
                                 base(4, "b", 8), stored(4, "sum", 9), stored(4, "twice", 9)}},
                    RewriteCase{"one_run", {base(7, "b", 2), base(7, "a", 1)}}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

}  // namespace

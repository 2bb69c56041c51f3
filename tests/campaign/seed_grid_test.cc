// Seeds of replications, the parameter grid, run identities and --vary.
#include <set>

#include <gtest/gtest.h>

#include "campaign/grid.h"
#include "campaign/seed.h"

using namespace cellsim;
using namespace cellsim::campaign;

// These tests pin down what makes a campaign's runs reproducible and identifiable. Parameter text
// is split and typed, expanded into points of path and value text, and each point is combined with
// a replication number into a run key; seeds come separately, from the base seed and the
// replication number. Fixed expected values guard the seeds and value texts, because a change in
// either would alter the runs or their identities.
TEST(ReplicationSeed, IsTheSplitmix64StreamOfTheBaseSeedShiftedTo63Bits) {
    // Reference outputs of splitmix64 (the generator's published test values).
    EXPECT_EQ(replication_seed(0, 0), 0xE220A8397B1DCDAFULL >> 1);
    const uint64_t from_1234567[] = {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                     4593380528125082431ULL, 16408922859458223821ULL};
    // Replication k takes output k of the stream, counted from 0, and the shift drops its lowest
    // bit.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(replication_seed(1234567, k), from_1234567[k] >> 1) << "k=" << k;
}

TEST(ReplicationSeed, DistinctAcrossReplicationsAndBaseSeedsAndNonNegative) {
    std::set<uint64_t> seen;
    // Neighbouring bases share one set, so a scheme such as base + k would fail: base 0 with k = 1
    // would repeat base 1 with k = 0.
    for (uint64_t base : {0ULL, 1ULL, 2ULL, 0xFFFFFFFFFFFFFFFFULL})
        for (int64_t k = 0; k < 1000; ++k) {
            uint64_t s = replication_seed(base, k);
            // Below 2^63 a seed also fits a signed 64-bit integer without turning negative.
            EXPECT_LT(s, uint64_t{1} << 63);
            EXPECT_TRUE(seen.insert(s).second) << "base " << base << " k " << k;
        }
}

TEST(Grid, CartesianProductFirstParameterSlowest) {
    std::vector<CampaignParam> params{{"a.b.x", {int64_t{1}, int64_t{2}}, {}},
                                      {"a.b.y", {std::string("u"), 0.5, true}, {}}};
    std::vector<ParamPoint> g = expand_grid(params);
    ASSERT_EQ(g.size(), 6u);
    // With 2 and 3 values, point i takes value i / 3 of the first parameter and i % 3 of the
    // second: i = 4 gives "2" and "0.5".
    const char* expect[6][2] = {{"1", "u"}, {"1", "0.5"}, {"1", "true"}, {"2", "u"}, {"2", "0.5"}, {"2", "true"}};
    for (size_t i = 0; i < g.size(); ++i) {
        ASSERT_EQ(g[i].size(), 2u);
        EXPECT_EQ(g[i][0], (ParamValue{"a.b.x", expect[i][0]}));
        EXPECT_EQ(g[i][1], (ParamValue{"a.b.y", expect[i][1]}));
    }
    EXPECT_EQ(expand_grid({}).size(), 1u);  // no parameters: the scenario itself
}

TEST(RunKey, IndependentOfParameterOrderAndDistinctPerReplication) {
    ParamPoint p{{"x", "1"}, {"y", "2"}}, q{{"y", "2"}, {"x", "1"}}, r{{"x", "1"}, {"y", "3"}};
    EXPECT_EQ(run_key(p, 3), run_key(q, 3));
    EXPECT_NE(run_key(p, 3), run_key(p, 4));
    EXPECT_NE(run_key(p, 3), run_key(r, 3));
    // Values may hold the separators without making two points equal.
    EXPECT_NE(point_key({{"x", "1\ny=2"}}), point_key({{"x", "1"}, {"y", "2"}}));
}

TEST(ValueText, FloatsRoundTripAndIntegerFloatsMatchIntegers) {
    EXPECT_EQ(value_text(Value{0.1}), "0.1");
    EXPECT_EQ(value_text(Value{1e-7}), "1e-07");
    // Points hold values as text, so 1000.0 and 1000 must read alike to name the same point.
    EXPECT_EQ(value_text(Value{1000.0}), value_text(Value{int64_t{1000}}));
    EXPECT_EQ(value_text(Value{false}), "false");
    EXPECT_EQ(std::get<double>(parse_value_text("0.30000000000000004")), 0.30000000000000004);
}

TEST(SplitValueList, CommasInsideParenthesesAndQuotesStay) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
    } cases[] = {
        {"1,2, 3", {"1", "2", "3"}},
        {"uniform (1, 2),uniform (2, 4)", {"uniform (1, 2)", "uniform (2, 4)"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"[1,2],x", {"[1,2]", "x"}},
        {"one", {"one"}},
    };
    // Quotes and the blanks around a value are removed, while parentheses and brackets remain part
    // of it.
    for (const Case& c : cases) EXPECT_EQ(split_value_list(c.text), c.values) << c.text;
}

TEST(ParseVary, TypesValuesAndRejectsMalformed) {
    CampaignParam p = parse_vary("net.queue.Network Grid Size=4,8");
    EXPECT_EQ(p.path, "net.queue.Network Grid Size");
    ASSERT_EQ(p.values.size(), 2u);
    // std::get throws if the value has another type, so this also checks that 8 was read as an
    // integer.
    EXPECT_EQ(std::get<int64_t>(p.values[1]), 8);
    CampaignParam q = parse_vary("net.source.Call Duration=exponential (900),0.5");
    EXPECT_EQ(std::get<std::string>(q.values[0]), "exponential (900)");
    EXPECT_EQ(std::get<double>(q.values[1]), 0.5);
    // The three fail for a missing equals sign, an empty path and an empty value between commas.
    for (const char* bad : {"no-equals", "=1,2", "x=1,,2"}) EXPECT_THROW(parse_vary(bad), std::invalid_argument) << bad;
}

// The description checks that make PM_PROCESS_MODEL refuse to build an
// inconsistent model, each shown on a description broken in one way, and
// the compile-time label texts.
#include <gtest/gtest.h>

#include "runtime/process_model.h"

namespace {

// current_block comes first and so sits at offset 0, which the state variable cases below depend
// on.
struct Blk {
    int current_block;
    int a;
    double b;
};

bool yes(Blk*) { return true; }

// The last number is the index of the destination state. With two states, 0 and 1 are valid, so
// "A" leads to state "two" and the default back to "one".
constexpr PmTransition<Blk> good_out[] = {{"A", yes, "", nullptr, 1}, {"default", nullptr, "", nullptr, 0}};
constexpr PmTransition<Blk> only_default[] = {{"default", nullptr, "", nullptr, 0}};
// Index 2 is the smallest one past the last state, so this tests the exact upper limit.
constexpr PmTransition<Blk> far_out[] = {{"A", yes, "", nullptr, 2}};
constexpr PmTransition<Blk> negative_out[] = {{"A", yes, "", nullptr, -1}};
constexpr PmTransition<Blk> default_first[] = {{"default", nullptr, "", nullptr, 0}, {"A", yes, "", nullptr, 1}};
// Both destinations are valid, which leaves the second default as the only thing wrong.
constexpr PmTransition<Blk> two_defaults[] = {{"default", nullptr, "", nullptr, 0},
                                              {"default", nullptr, "", nullptr, 1}};
constexpr PmTransition<Blk> no_predicate[] = {{"A", nullptr, "", nullptr, 1}};
constexpr PmTransition<Blk> default_predicate[] = {{"default", yes, "", nullptr, 1}};

constexpr PmState<Blk> good_states[] = {{"one", PM_UNFORCED, nullptr, nullptr, good_out},
                                        {"two", PM_FORCED, nullptr, nullptr, only_default}};
constexpr PmSvar good_svars[] = {PM_SVAR(Blk, a), PM_SVAR(Blk, b)};
// Two states have four blocks, an enter and an exit block each, numbered 0 to 3. The reset block 3
// is thus the highest number that must still be accepted.
constexpr PmModel<Blk> good{"good", good_states, 0, 3, good_svars};

// The faulty list becomes the transitions of state "one", while state "two" stays correct. A
// reference template argument needs an array with static storage, and the array length is part of
// its type, so lists of one and of two entries need a template each.
template <const PmTransition<Blk> (&out)[1]>
constexpr PmState<Blk> with_out1[] = {{"one", PM_UNFORCED, nullptr, nullptr, out},
                                      {"two", PM_FORCED, nullptr, nullptr, only_default}};
template <const PmTransition<Blk> (&out)[2]>
constexpr PmState<Blk> with_out2[] = {{"one", PM_UNFORCED, nullptr, nullptr, out},
                                      {"two", PM_FORCED, nullptr, nullptr, only_default}};

constexpr PmModel<Blk> far{"m", with_out1<far_out>, 0, 0, good_svars};
constexpr PmModel<Blk> negative{"m", with_out1<negative_out>, 0, 0, good_svars};
constexpr PmModel<Blk> first{"m", with_out2<default_first>, 0, 0, good_svars};
constexpr PmModel<Blk> twice{"m", with_out2<two_defaults>, 0, 0, good_svars};
constexpr PmModel<Blk> unpredicated{"m", with_out1<no_predicate>, 0, 0, good_svars};
constexpr PmModel<Blk> predicated_default{"m", with_out1<default_predicate>, 0, 0, good_svars};
// Block 4 is the first number past the four blocks of good_states.
constexpr PmModel<Blk> initial_out{"m", good_states, 4, 0, good_svars};
constexpr PmModel<Blk> reset_out{"m", good_states, 0, -1, good_svars};
// This entry is written out by hand with offset 0, the place of current_block, which a model must
// not offer as a state variable.
constexpr PmSvar on_current_block[] = {PmSvar{"current_block", 0}};
// An offset of sizeof(Blk) is the first byte after the block.
constexpr PmSvar past_the_end[] = {PmSvar{"x", sizeof(Blk)}};
constexpr PmModel<Blk> svar_at_zero{"m", good_states, 0, 0, on_current_block};
constexpr PmModel<Blk> svar_outside{"m", good_states, 0, 0, past_the_end};
constexpr PmModel<Blk> stateless{"m", {}, 0, 0, good_svars};

// All checks, as PM_CHECK_DESCRIPTION applies them.
constexpr bool consistent(const PmModel<Blk>& m) {
    // The && chain stops at the first failed check, so for the model without states only
    // has_states is evaluated.
    return pm_check::has_states(m) && pm_check::states_named(m) && pm_check::destinations_in_range(m) &&
           pm_check::default_last_and_alone(m) && pm_check::conditions_well_formed(m) && pm_check::blocks_in_range(m) &&
           pm_check::svars_in_block(m);
}

// A wrong answer from a check stops the build here, before a test can run. The correct model has
// to pass as well, or checks that reject everything would go unnoticed.
static_assert(consistent(good));
static_assert(!pm_check::destinations_in_range(far));
static_assert(!pm_check::destinations_in_range(negative));
static_assert(!pm_check::default_last_and_alone(first));
static_assert(!pm_check::default_last_and_alone(twice));
static_assert(!pm_check::conditions_well_formed(unpredicated));
static_assert(!pm_check::conditions_well_formed(predicated_default));
static_assert(!pm_check::blocks_in_range(initial_out));
static_assert(!pm_check::blocks_in_range(reset_out));
static_assert(!pm_check::svars_in_block(svar_at_zero));
static_assert(!pm_check::svars_in_block(svar_outside));
static_assert(!pm_check::has_states(stateless));

TEST(ModelCheck, EachBrokenDescriptionFailsExactlyItsCheck) {
    struct Case {
        const char* what;
        const PmModel<Blk>* model;
    } broken[] = {
        {"destination past the last state", &far},
        {"negative destination", &negative},
        {"default first", &first},
        {"two defaults", &twice},
        {"condition without predicate", &unpredicated},
        {"default with predicate", &predicated_default},
        {"initial block out of range", &initial_out},
        {"reset block out of range", &reset_out},
        {"svar on current_block", &svar_at_zero},
        {"svar outside the block", &svar_outside},
        {"no states", &stateless},
    };
    EXPECT_TRUE(consistent(good));
    // consistent gives one answer for all checks together; which check rejects which model is
    // settled by the assertions above.
    for (const auto& c : broken) EXPECT_FALSE(consistent(*c.model)) << c.what;
}

TEST(ModelTexts, LabelsAndCategoryNameAreBuiltAtCompileTime) {
    using T = pm_texts::Texts<good>;
    // Reading a character inside static_assert compiles only if the text is a constant expression;
    // the string comparisons below run at test time.
    static_assert(T::get(pm_texts::PROCESS)[0] == 'g');
    EXPECT_STREQ(T::get(pm_texts::PROCESS), "good ()");
    EXPECT_STREQ(T::get(pm_texts::INIT), "good_init (gen_state_pptr)");
    EXPECT_STREQ(T::get(pm_texts::TERMINATE), "good_terminate (void)");
    EXPECT_STREQ(T::get(pm_texts::SVAR), "good_svar (gen_ptr, var_name, var_p_ptr)");
    EXPECT_STREQ(T::get(pm_texts::CATEGORY), "proc state vars (good)");
    // An even block number is the enter block of state number / 2 and an odd one its exit block:
    // block 3 gives state 1, "two", exit.
    EXPECT_STREQ(T::block_label(0), "good () [one enter execs]");
    EXPECT_STREQ(T::block_label(1), "good () [one exit execs]");
    EXPECT_STREQ(T::block_label(2), "good () [two enter execs]");
    EXPECT_STREQ(T::block_label(3), "good () [two exit execs]");
}

}  // namespace

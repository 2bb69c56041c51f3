// The process-model engine driven through the toy model's entry points:
// block-by-block runs, transition choice, transition errors, reset of an
// out-of-range block, livelock budget, animation and trace lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/fcall_record.h"
#include "support/memory_counts.h"
#include "tests/runtime/kernel_hooks.h"
#include "tests/fixtures/toy/toy_model.h"

using Lines = std::vector<std::string>;

namespace {

// Values go by position, not by member name: slot i counts the state that owns blocks 2i and 2i+1.
// A row {1, 1, 0, 0} therefore means init once and idle once, although those slots are called idle
// and relay here. An empty {} expects zero in all four.
struct Counts {
    int idle, relay, wait, done;
};

// Gives each test its own toy block, already made current, with tracing and animation off. Tests
// then choose a course by writing the stored block number and the condition flags through sv_
// before calling invoke().
class ToyProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // These switches are globals that outlive a test, so a trace or animation test would
        // otherwise change what the next test records. They are reset before toy_init so that it
        // too runs untraced.
        SimE_Debug = 0;
        SimI_Debug_Global_Trace = SimI_Event_Mod_Trace = SimI_Debug_Pro_Trace = 0;
        SimS_Anim_Active = 0;
        hooks::clear();
        // The tests take -1 as the result of a successful init. A fatal failure here makes gtest
        // skip the test body, so sv_ is not used there while still null.
        ASSERT_EQ(toy_init(&block_), -1);
        sv_ = static_cast<ToyState*>(block_);
        // A fresh block is not cleared: the models set what they use.
        int start = sv_->current_block;
        // This wipes the whole state, including the initial block number that toy_init has just
        // stored, hence the save before and the restore after. Without the wipe, counters and
        // flags would start with leftover memory contents.
        std::memset(sv_, 0, sizeof *sv_);
        sv_->current_block = start;
        // toy() and toy_terminate() take no arguments and work on the block this global points to.
        SimI_Mod_State_Ptr = block_;
    }
    void TearDown() override {
        // Several tests point the global at a second block and terminate that one, so it must be
        // turned back here for the fixture's own block to be the one released.
        SimI_Mod_State_Ptr = block_;
        toy_terminate();
        // Each entry point must remove the call record it pushed, so a depth other than 0 shows an
        // unbalanced path somewhere in the test.
        EXPECT_EQ(pm_thread_fstack()->depth, 0u);
    }
    // The budget falls by one for each state entered, so it is set afresh on every call. The
    // default of 1000 is far more than any course here uses.
    void invoke(int budget = 1000) {
        SimI_Fsm_Transit_Counter = budget;
        toy();
    }
    // Taking the array by reference to exactly four ints makes a change in the number of states a
    // compile error instead of a read past the end.
    static void expect_counts(const int (&got)[4], Counts want, const char* what) {
        EXPECT_EQ(got[0], want.idle) << what << " idle";
        EXPECT_EQ(got[1], want.relay) << what << " relay";
        EXPECT_EQ(got[2], want.wait) << what << " wait";
        EXPECT_EQ(got[3], want.done) << what << " done";
    }

    void* block_ = nullptr;
    ToyState* sv_ = nullptr;
};

// One invocation course: the stored block, the condition flags, how many
// invocations, and what the last one leaves behind.
struct Course {
    const char* name;
    // May lie outside 0..7 to exercise the reset.
    int start_block;
    int go_a, go_b, back, again;
    int invocations;
    // The block stored for the next invocation. A process resting in an unforced state has that
    // state's exit block here, such as 3 for idle or 5 for wait; 4 is the reset block.
    int end_block;
    // Totals over all invocations of the course, since the counters are cleared only in SetUp.
    Counts enters, exits;
    // Leaving idle or wait costs two evaluations each, whichever condition holds. From 3 to wait
    // and back to idle in two invocations therefore gives 4, while init's lone default adds none.
    int evaluations;       // predicates evaluated in total
    Lines transit_errors;  // "transit: <state> <count>", in order
};

// Blocks: init 0/1, idle 2/3, wait 4/5, done 6/7.
const Course courses[] = {
    {"initial block: init clears the flags, takes its lone default unevaluated, idle enters",
     0,
     1,
     1,
     1,
     1,
     1,
     3,
     {1, 1, 0, 0},
     {1, 0, 0, 0},
     0,
     {}},
    {"block 8 is replaced by the reset block, nothing runs", 8, 1, 1, 1, 1, 1, 4, {}, {}, 0, {}},
    {"block -1 is replaced by the reset block, nothing runs", -1, 1, 1, 1, 1, 1, 4, {}, {}, 0, {}},
    {"the next invocation runs the reset block", 8, 0, 0, 0, 0, 2, 5, {0, 0, 1, 0}, {}, 0, {}},
    {"default taken when no condition is true", 3, 0, 0, 0, 0, 1, 3, {0, 1, 0, 0}, {0, 1, 0, 0}, 2, {}},
    {"an unforced state reached by a transition enters and returns",
     3,
     1,
     0,
     0,
     0,
     1,
     5,
     {0, 0, 1, 0},
     {0, 1, 0, 0},
     2,
     {}},
    {"its exit block runs at the next invocation", 3, 1, 0, 1, 0, 2, 3, {0, 1, 1, 0}, {0, 1, 1, 0}, 4, {}},
    {"the other condition", 3, 0, 1, 0, 0, 1, 5, {0, 0, 1, 0}, {0, 1, 0, 0}, 2, {}},
    {"two true conditions: count 2, both evaluated", 3, 1, 1, 0, 0, 1, 3, {}, {0, 1, 0, 0}, 2, {"transit: idle 2"}},
    {"no true condition and no default: count 0", 5, 0, 0, 0, 0, 1, 5, {}, {0, 0, 1, 0}, 2, {"transit: wait 0"}},
    {"a transition error reports again at each invocation",
     5,
     0,
     0,
     0,
     0,
     2,
     5,
     {},
     {0, 0, 2, 0},
     4,
     {"transit: wait 0", "transit: wait 0"}},
    {"both conditions of wait true", 5, 0, 0, 1, 1, 1, 5, {}, {0, 0, 1, 0}, 2, {"transit: wait 2"}},
    {"a forced state with no transitions reports count 0 each time",
     5,
     0,
     0,
     0,
     1,
     2,
     7,
     {0, 0, 0, 1},
     {0, 0, 1, 2},
     2,
     {"transit: done 0", "transit: done 0"}},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Course.
// Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const Course& c, std::ostream* os) { *os << c.name; }

class ToyCourse : public ToyProcess, public ::testing::WithParamInterface<Course> {};

TEST_P(ToyCourse, RunsTheBlocksOfItsCourse) {
    const Course& c = GetParam();
    sv_->current_block = c.start_block;
    sv_->go_a = c.go_a;
    sv_->go_b = c.go_b;
    sv_->back = c.back;
    sv_->again = c.again;
    // The flags are not set again between invocations, so a condition stays true for later ones
    // unless the model clears it. With again = 1 from block 5, the first call goes from wait
    // through done's enter and exit, and the second repeats only done's exit: one enter, two
    // exits, end block 7.
    for (int i = 0; i < c.invocations; ++i) invoke();
    EXPECT_EQ(sv_->current_block, c.end_block);
    expect_counts(sv_->enter_count, c.enters, "enter");
    expect_counts(sv_->exit_count, c.exits, "exit");
    EXPECT_EQ(sv_->evaluations, c.evaluations);
    EXPECT_EQ(hooks::only("transit"), c.transit_errors);
    EXPECT_EQ(pm_thread_fstack()->depth, 0u);
}

// Row names contain spaces and punctuation, which gtest does not allow in test names, so the row
// index is used. Inserting a row renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Courses, ToyCourse, ::testing::ValuesIn(courses),
                         [](const auto& info) { return "c" + std::to_string(info.index); });

TEST_F(ToyProcess, TransitionActionRunsOnlyWhenItsTransitionIsTaken) {
    sv_->current_block = 3;
    sv_->go_b = 1;
    invoke();
    EXPECT_EQ(sv_->actions, 1);
    // The first invocation left the process waiting at block 5, so idle's exit block is stored
    // again. go_b is still 1 from before, which is what makes both conditions true below.
    sv_->current_block = 3;
    sv_->go_a = 1;  // both true: no transition, no action
    invoke();
    EXPECT_EQ(sv_->actions, 1);
}

TEST_F(ToyProcess, LivelockBudgetOfZeroIsReportedAndKeepsCountingDown) {
    // Block 2 is idle's enter block, so exactly one state is entered and the counter goes from 0
    // to -1.
    sv_->current_block = 2;
    invoke(0);
    EXPECT_EQ(hooks::calls, Lines{"livelock"});
    EXPECT_EQ(SimI_Fsm_Transit_Counter, -1);
    EXPECT_EQ(sv_->enter_count[1], 1);  // the state still runs

    // Budget 1 from the initial block: init's entry takes the last unit,
    // idle's entry finds 0.
    hooks::clear();
    sv_->current_block = 0;
    invoke(1);
    EXPECT_EQ(hooks::calls, Lines{"livelock"});
    EXPECT_EQ(SimI_Fsm_Transit_Counter, -1);
    EXPECT_EQ(sv_->current_block, 3);
}

TEST_F(ToyProcess, AnimationUpdatesEachBlockOnlyWhenActiveIsOne) {
    sv_->current_block = 0;
    SimS_Anim_Active = 1;
    invoke();
    EXPECT_EQ(hooks::only("anim"), (Lines{"anim: init 1 1", "anim: init 1 0", "anim: idle 0 1"}));
    hooks::clear();
    // A non-zero value other than 1 must not count as active.
    SimS_Anim_Active = 2;
    sv_->current_block = 0;
    invoke();
    EXPECT_TRUE(hooks::only("anim").empty());
}

// Tracing: which globals turn it on, and the exact lines of one course
// (idle exit -> GO_B with its executive -> wait), restricted or not.
struct TraceCase {
    const char* name;
    // Any one of global, event_mod and pro is enough, but only together with a non-zero debug.
    int debug, global, event_mod, pro;
    // Drops the two lines about state executives and marks the invoking line; the transition lines
    // remain.
    int inhibited;
    Lines lines;
};

// trace_cases copies this list during static initialisation, so it has to be defined above that
// table.
const Lines full_trace = {
    "print: invoking process (\"toy\")",
    "section: state (idle): exit executives",
    "section: transition from state (idle) to state (wait)",
    "print: condition: \"GO_B\"",
    "print: executive: \"take_b ()\"",
    "section: state (wait): enter executives",
    "print: returning from process (\"toy\")",
};

const TraceCase trace_cases[] = {
    {"off without the debugger", 0, 1, 1, 1, 0, {}},
    {"off with no trace active", 1, 0, 0, 0, 0, {}},
    {"global trace", 1, 1, 0, 0, 0, full_trace},
    {"module trace", 1, 0, 1, 0, 0, full_trace},
    {"process trace", 1, 0, 0, 1, 0, full_trace},
    {"restricted process",
     1,
     1,
     0,
     0,
     1,
     {
         "print: invoking process (\"toy\") | <restricted process; tracing inhibited>",
         "section: transition from state (idle) to state (wait)",
         "print: condition: \"GO_B\"",
         "print: executive: \"take_b ()\"",
         "print: returning from process (\"toy\")",
     }},
};

void PrintTo(const TraceCase& t, std::ostream* os) { *os << t.name; }

class ToyTrace : public ToyProcess, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(ToyTrace, PrintsExactlyItsLines) {
    const TraceCase& t = GetParam();
    SimE_Debug = t.debug;
    SimI_Debug_Global_Trace = t.global;
    SimI_Event_Mod_Trace = t.event_mod;
    SimI_Debug_Pro_Trace = t.pro;
    hooks::inhibited = t.inhibited;
    sv_->current_block = 3;
    sv_->go_b = 1;
    invoke();
    // Compares every recorded hook line, not just one kind, so a stray transition error or
    // livelock report fails the test as well.
    EXPECT_EQ(hooks::calls, t.lines);
}

INSTANTIATE_TEST_SUITE_P(Tracing, ToyTrace, ::testing::ValuesIn(trace_cases),
                         [](const auto& info) { return "t" + std::to_string(info.index); });

TEST_F(ToyProcess, TraceOfResetAndOfTheInitialCourse) {
    SimE_Debug = 1;
    SimI_Debug_Global_Trace = 1;
    // The replaced block runs no state, so only the lines that bracket the invocation appear.
    sv_->current_block = 8;
    invoke();
    EXPECT_EQ(hooks::calls, (Lines{"print: invoking process (\"toy\")", "print: returning from process (\"toy\")"}));
    hooks::clear();
    sv_->current_block = 0;
    invoke();
    EXPECT_EQ(hooks::calls, (Lines{
                                "print: invoking process (\"toy\")",
                                "section: state (init): enter executives",
                                "section: state (init): exit executives",
                                "section: transition from state (init) to state (idle)",
                                "print: condition: \"default\"",
                                "section: state (idle): enter executives",
                                "print: returning from process (\"toy\")",
                            }));
}

TEST_F(ToyProcess, LabelCellsCarryTheirTextsAndCountEveryCall) {
    ToyStatics s = toy_statics();
    EXPECT_STREQ(s.init_cell->label, "toy_init (gen_state_pptr)");
    EXPECT_STREQ(s.terminate_cell->label, "toy_terminate (void)");
    EXPECT_STREQ(s.svar_cell->label, "toy_svar (gen_ptr, var_name, var_p_ptr)");

    // The cells outlive a single process block and have counted calls from earlier tests, so only
    // differences are meaningful.
    const int32_t before = s.process_cell->call_count;
    sv_->current_block = 3;
    sv_->go_a = 1;
    invoke();
    EXPECT_STREQ(s.process_cell->label, "toy () [wait enter execs]");
    sv_->current_block = 5;
    sv_->again = 1;
    invoke();
    // The label is rewritten as blocks run and keeps the last one. This invocation passed through
    // wait's exit and done's enter first, yet it adds just one to the call count.
    EXPECT_STREQ(s.process_cell->label, "toy () [done exit execs]");
    EXPECT_EQ(s.process_cell->call_count, before + 2);

    const int32_t inits = s.init_cell->call_count;
    void* other = nullptr;
    ASSERT_EQ(toy_init(&other), -1);
    EXPECT_EQ(s.init_cell->call_count, inits + 1);
    SimI_Mod_State_Ptr = other;
    toy_terminate();
}

// The result points into the vector passed in, so the caller must keep that vector alive and
// unchanged. With no match it returns null and sets registrations to 0; with several, the last
// match is returned.
const cellsim::support::for_tests::CategoryUsage* toy_category(
    const std::vector<cellsim::support::for_tests::CategoryUsage>& all, int* registrations) {
    const cellsim::support::for_tests::CategoryUsage* found = nullptr;
    *registrations = 0;
    for (const auto& c : all)
        if (c.name == "proc state vars (toy)") {
            found = &c;
            ++*registrations;
        }
    return found;
}

TEST_F(ToyProcess, SecondProcessTakesItsBlockFromTheSameCategory) {
    int registrations = 0;
    auto before = cellsim::support::for_tests::category_usage();
    const auto* cat = toy_category(before, &registrations);
    ASSERT_NE(cat, nullptr);
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(cat->block_size, static_cast<int>(sizeof(ToyState)));
    // Copied out because cat is pointed into the second snapshot below.
    const uint64_t allocated = cat->allocated;

    void* other = nullptr;
    ASSERT_EQ(toy_init(&other), -1);
    auto after = cellsim::support::for_tests::category_usage();
    cat = toy_category(after, &registrations);
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(cat->allocated, allocated + 1);
    SimI_Mod_State_Ptr = other;
    toy_terminate();
    // Terminating a process gives back its block but leaves the category registered.
    EXPECT_EQ(cellsim::support::for_tests::category_usage().size(), before.size());
}

TEST_F(ToyProcess, InitStoresTheInitialBlockInEachNewBlock) {
    void* other = nullptr;
    ASSERT_EQ(toy_init(&other), -1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, block_);
    EXPECT_EQ(static_cast<ToyState*>(other)->current_block, 0);
    SimI_Mod_State_Ptr = other;
    toy_terminate();
}

TEST_F(ToyProcess, SvarFindsExactNamesOnlyInTheGivenBlock) {
    // A plain local is enough, as the lookup only has to yield addresses inside the block it is
    // given. The names are case-sensitive, and current_block is refused although it is a real
    // member.
    ToyState other{};
    struct Lookup {
        const char* name;
        void* want;
    } lookups[] = {
        {nullptr, nullptr},      {"", nullptr},
        {"nope", nullptr},       {"GO_A", nullptr},
        {"Go_a", nullptr},       {"current_block", nullptr},
        {"go_a", &other.go_a},   {"back", &other.back},
        {"again", &other.again}, {"enter_count", &other.enter_count},
    };
    for (const auto& l : lookups) {
        void* got = &other;  // must be overwritten, with null when not found
        toy_svar(&other, l.name, &got);
        EXPECT_EQ(got, l.want) << (l.name ? l.name : "(null)");
    }
    EXPECT_EQ(SimI_Mod_State_Ptr, block_);  // the current block is not touched
}

TEST_F(ToyProcess, DiagDoesNothing) {
    const ToyState before = *sv_;
    toy_diag();
    EXPECT_EQ(std::memcmp(&before, sv_, sizeof before), 0);
    EXPECT_TRUE(hooks::calls.empty());
}

// A broken callee ends the program with the stack report; each case runs
// in a child process.
using ToyStackDeath = ToyProcess;

TEST_F(ToyStackDeath, CalleeLeavingARecordBehindEndsTheProgram) {
    // In this style the child re-executes the test binary and runs this test from the start, SetUp
    // included, instead of continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Starting at idle's enter block fixes the label that the report must show.
    sv_->current_block = 2;
    sv_->misbehave = 1;
    // The report names the caller's current label and shows the stack up to
    // the caller's own record.
    EXPECT_EXIT(invoke(), ::testing::ExitedWithCode(1),
                std::string(VosS_Fstack_Std_Err_String) +
                    "\n(.|\n)*in: toy \\(\\) \\[idle enter execs\\]\n"
                    "(.|\n)*\\(1 records\\)(.|\n)*toy \\(\\) \\[idle enter execs\\] \\(call [0-9]+\\)");
    // The failing call ran only in the child, so the parent's record stack is still balanced. The
    // flag is cleared so that TearDown can terminate the block normally.
    sv_->misbehave = 0;
}

TEST_F(ToyStackDeath, CalleeRemovingRecordsBelowItEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sv_->current_block = 2;
    // Value 2 selects the opposite fault from the test above, records missing instead of left
    // over, and it is told apart by its own error text.
    sv_->misbehave = 2;
    EXPECT_EXIT(invoke(), ::testing::ExitedWithCode(1), VosS_Fstack_Abnml_Err_String);
    sv_->misbehave = 0;
}

}  // namespace

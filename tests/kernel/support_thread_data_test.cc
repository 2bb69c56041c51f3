// Thread data, the function-call stack the models keep in it, the stack
// error reports and the program's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel/api/kernel_api.h"
#include "support/support.h"

namespace {

// Checks the per-thread record that holds a model's function-call stack, the reports printed from
// it, and the end of the program. stack() finds the current thread's record by the route that the
// threading flag selects, and push() adds calls to it as a model would. The reports are captured
// from stderr and compared line by line. begin_run empties the stack, so tests that use the
// thread's own record call it before they push. Ending the program is tested in child processes,
// since it does not return.
VosT_Fstack* stack() {
    return VosS_Mt_Multiple_Threads ? static_cast<VosT_Fstack*>(TlsGetValue(VosS_Thread_Data_Key))
                                    : static_cast<VosT_Fstack*>(VosS_Single_Thread_Local_Data_Ptr);
}

// The push of a function-call record, as the process-model runtime does it.
void push(VosT_Fstack* s, VosT_Label_Cell* cell) {
    // The records form a ring while depth keeps counting. With 1024 slots, the push made at depth
    // 1024 goes to slot 0 and overwrites the oldest record.
    uint32_t slot = s->depth % VOS_FSTACK_SLOTS;
    VosT_Fcall_Record* rec = &s->records[slot];
    s->table[slot] = rec;
    s->depth += 1;
    // Taken after the increment, so the first record has depth 1.
    rec->depth = s->depth;
    rec->cell = cell;
    // The count lives in the cell and goes up with each push of that cell, while the record keeps
    // the value of its own call. A cell starting at 6 gives records 7 and 8.
    rec->call_count = ++cell->call_count;
    rec->line = 1;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline is still returned, and a newline at the very end adds no
        // empty line: "a\nb\n" gives "a" and "b".
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(ThreadData, MainThreadRecordIsTheSingleThreadRecord) {
    EXPECT_EQ(VosS_Mt_Multiple_Threads, 0);
    ASSERT_NE(VosS_Single_Thread_Local_Data_Ptr, nullptr);
    EXPECT_EQ(TlsGetValue(VosS_Thread_Data_Key), VosS_Single_Thread_Local_Data_Ptr);
    // A key that holds no data gives null, not the thread's record.
    EXPECT_EQ(TlsGetValue(VosS_Thread_Data_Key + 1), nullptr);

    void* other_first = nullptr;
    void* other_again = nullptr;
    // Starts at a value an empty stack cannot show, so the 0 expected below must have been read
    // from the new thread's record.
    uint32_t other_depth = 99;
    std::thread t([&] {
        // The first read in a new thread already yields a record, and the second must return the
        // same one. The depth is read inside the thread, while its record is certain to exist.
        other_first = TlsGetValue(VosS_Thread_Data_Key);
        other_again = TlsGetValue(VosS_Thread_Data_Key);
        other_depth = static_cast<VosT_Fstack*>(other_first)->depth;
    });
    t.join();
    EXPECT_NE(other_first, nullptr);
    EXPECT_NE(other_first, VosS_Single_Thread_Local_Data_Ptr);
    EXPECT_EQ(other_first, other_again);
    EXPECT_EQ(other_depth, 0u);
}

TEST(ThreadData, BeginRunResetsTheStackAndLinesListInnermostFirst) {
    VosT_Fstack* s = stack();
    // The counts start at 0 and 6, so one push of outer gives call 1 and two pushes of inner give
    // calls 7 and 8, listed newest first.
    VosT_Label_Cell outer{"TARQ_source ()", 0}, inner{"ss_packet_generate ()", 6};
    push(s, &outer);
    push(s, &inner);
    push(s, &inner);
    EXPECT_EQ(cellsim::support::function_stack_lines(),
              (std::vector<std::string>{"ss_packet_generate () (call 8)", "ss_packet_generate () (call 7)",
                                        "TARQ_source () (call 1)"}));
    // The label cell's current text is shown, as a state block changes it.
    outer.label = "TARQ_source () [generate exit execs]";
    EXPECT_EQ(cellsim::support::function_stack_lines().back(), "TARQ_source () [generate exit execs] (call 1)");

    cellsim::support::begin_run({}, {});
    // Reads through the pointer obtained before begin_run, so the record has to be reset in place
    // and not replaced.
    EXPECT_EQ(s->depth, 0u);
    EXPECT_TRUE(cellsim::support::function_stack_lines().empty());
    cellsim::support::end_run();
}

TEST(ErrorReports, FstackSizeReportNamesLabelAndStackInnermostFirst) {
    cellsim::support::begin_run({}, {});
    VosT_Fstack* s = stack();
    // Cells that start at 11 and 0 show as calls 12 and 1 after one push each.
    VosT_Label_Cell proc{"TARQ_queue () [simul exit execs]", 11}, init{"TARQ_queue_init (gen_state_pptr)", 0};
    push(s, &proc);
    push(s, &init);
    testing::internal::CaptureStderr();
    Vos_Error_Print_Fstack_Size(1, VosI_Package_String, VosS_Fstack_Std_Err_String, proc.label, 0, s->depth, s->table);
    std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
    std::vector<std::string> expected = {
        std::string("cellsim: ") + VosI_Package_String + " error (severity 1): " + VosS_Fstack_Std_Err_String,
        "  in: TARQ_queue () [simul exit execs]",
        "  function stack, innermost first (2 records):",
        "    TARQ_queue_init (gen_state_pptr) (call 1)",
        "    TARQ_queue () [simul exit execs] (call 12)",
    };
    EXPECT_EQ(lines, expected);
    // The lines printed are also kept, without their newlines, for code that wants the report
    // later.
    EXPECT_EQ(cellsim::support::last_error_report(), expected);
    cellsim::support::end_run();
}

TEST(ErrorReports, DeepStacksShowTheNewestSlotsOnly) {
    // 1026 records: slots 0 and 1 were reused by the last two pushes.
    static VosT_Fstack deep{};
    VosT_Label_Cell cells[3] = {{"first", 0}, {"middle", 0}, {"newest", 0}};
    // Pushes 0 and 1 use "first", 2 to 1023 "middle" and the last two "newest". Those last two
    // land in slots 0 and 1, so no record of "first" survives.
    for (int i = 0; i < 1026; ++i) push(&deep, &cells[i < 2 ? 0 : (i < 1024 ? 1 : 2)]);
    testing::internal::CaptureStderr();
    Vos_Error_Print_Fstack_Size(1, "vos", "imbalance", "newest", 0, deep.depth, deep.table);
    std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
    // Three heading lines, then one for each slot. The heading still gives the full depth of 1026,
    // although only 1024 records can be listed.
    ASSERT_EQ(lines.size(), 3u + VOS_FSTACK_SLOTS);
    EXPECT_EQ(lines[2], "  function stack, innermost first (1026 records):");
    EXPECT_EQ(lines[3], "    newest (call 2)");
    EXPECT_EQ(lines[4], "    newest (call 1)");
    EXPECT_EQ(lines[5], "    middle (call 1022)");
    EXPECT_EQ(lines.back(), "    middle (call 1)");  // slot 2, the oldest left
}

TEST(ErrorReports, AbnormalReportShowsTheModelsStack) {
    cellsim::support::begin_run({}, {});
    VosT_Label_Cell cell{"TARQ_source_terminate (void)", 0};
    push(stack(), &cell);
    testing::internal::CaptureStderr();
    // No table is passed here, so the report has to find the current thread's stack by itself.
    Vos_Error_Print(1, VosI_Package_String, VosS_Fstack_Abnml_Err_String, nullptr, nullptr);
    std::vector<std::string> lines = lines_of(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(VosS_Fstack_Abnml_Err_String), std::string::npos);
    EXPECT_EQ(lines[2], "    TARQ_source_terminate (void) (call 1)");
    cellsim::support::end_run();
}

// Vos_End_Program in a child: the hook runs, console output still
// buffered is flushed, and the status is 1.
TEST(EndProgram, CallsTheHookFlushesAndExitsWithOne) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        // Full buffering keeps the short text in memory until something flushes it. Without a
        // flush in Vos_End_Program the parent would read nothing.
        setvbuf(stdout, nullptr, _IOFBF, 4096);  // as a redirected console is
        std::printf("console line without end");
        // The hook's text goes into the same buffer, so the flush has to come after the hook for
        // both parts to arrive.
        cellsim::support::set_end_program_hook([] { std::printf(" | results marked incomplete"); });
        Vos_End_Program();
        // A status other than 1 makes an unexpected return visible, and leaving at once keeps the
        // child from running the rest of the tests.
        std::_Exit(99);  // not reached
    }
    // The parent must give up its copy of the write end, or the read loop would never see the end
    // of the data and would wait for ever.
    close(out[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // Waits only after the pipe has been drained, so a child with much output cannot block on a
    // full pipe while the parent waits for it.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(got, "console line without end | results marked incomplete");
}

TEST(EndProgram, WithoutAHookItStillExitsWithOne) {
    cellsim::support::end_run();  // clears any hook
    // gtest runs the statement in a child process, so the test program itself goes on. The empty
    // pattern accepts whatever is written to stderr.
    EXPECT_EXIT(Vos_End_Program(), ::testing::ExitedWithCode(1), "");
}

}  // namespace

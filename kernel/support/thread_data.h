// Per-thread data records. Each begins with the function-call stack the
// models push and pop (VosT_Fstack); the kernel runs on one thread, whose
// record is the static one below, and any other thread gets a record of
// its own on first use.
#ifndef CELLSIM_KERNEL_SUPPORT_THREAD_DATA_H
#define CELLSIM_KERNEL_SUPPORT_THREAD_DATA_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "kernel/api/kernel_api.h"

namespace cellsim::support {

struct ThreadRecord {
    VosT_Fstack fstack;  // must stay first: the models cast the record to it
};
static_assert(std::is_standard_layout_v<ThreadRecord> && offsetof(ThreadRecord, fstack) == 0);

// The key TlsGetValue answers for; any other key has no data.
inline constexpr uint32_t kThreadDataKey = 1;

// The record of the thread that loaded the kernel library (the
// single-thread record), zero-initialised before any code runs.
extern ThreadRecord g_main_thread_record;
inline ThreadRecord* main_thread_record() { return &g_main_thread_record; }

// The calling thread's record: the main record on the loading thread,
// otherwise one made for the thread on first use and freed at its exit.
ThreadRecord* calling_thread_record();

// The stack the models use, by their own rule: the calling thread's
// record when VosS_Mt_Multiple_Threads is set, else the single one.
VosT_Fstack* model_stack();

// "<label> (call <count>)" for the `depth` newest records of `table`
// (at most VOS_FSTACK_SLOTS of them), innermost first. Slots are taken
// modulo VOS_FSTACK_SLOTS, as the models fill them.
std::vector<std::string> stack_lines(uint32_t depth, VosT_Fcall_Record* const* table);

}  // namespace cellsim::support

#endif

/*
 * Finds the function-call stack in use and turns it into text. function_stack_lines gets the stack
 * from model_stack, then passes its depth and slots to stack_lines, which only reads them.
 */
#include "support/thread_data.h"

#include <memory>
#include <thread>

#include "support/support.h"

namespace cellsim::support {

ThreadRecord g_main_thread_record{};

namespace {
// Dynamic initialisation runs on the thread that loads the library.
const std::thread::id g_main_thread_id = std::this_thread::get_id();
}  // namespace

ThreadRecord* calling_thread_record() {
    if (std::this_thread::get_id() == g_main_thread_id) return &g_main_thread_record;
    // Reached only off the loading thread, so that thread never makes a second record.
    thread_local std::unique_ptr<ThreadRecord> own;
    if (!own) own = std::make_unique<ThreadRecord>();  // value-initialised: depth 0
    return own.get();
}

VosT_Fstack* model_stack() {
    if (VosS_Mt_Multiple_Threads) return &static_cast<ThreadRecord*>(TlsGetValue(VosS_Thread_Data_Key))->fstack;
    return static_cast<VosT_Fstack*>(VosS_Single_Thread_Local_Data_Ptr);
}

std::vector<std::string> stack_lines(uint32_t depth, VosT_Fcall_Record* const* table) {
    std::vector<std::string> lines;
    if (!table) return lines;
    uint32_t shown = depth < VOS_FSTACK_SLOTS ? depth : VOS_FSTACK_SLOTS;
    for (uint32_t i = 0; i < shown; ++i) {
        // The depth may exceed the slots, which are then reused from the start. With 1024 slots
        // and depth 1026, the newest record is in slot 1, then come slot 0 and slot 1023.
        const VosT_Fcall_Record* rec = table[(depth - 1 - i) % VOS_FSTACK_SLOTS];
        if (!rec) {
            lines.emplace_back("(empty slot)");
            continue;
        }
        const char* label = rec->cell && rec->cell->label ? rec->cell->label : "(no label)";
        lines.push_back(std::string(label) + " (call " + std::to_string(rec->call_count) + ")");
    }
    return lines;
}

std::vector<std::string> function_stack_lines() {
    const VosT_Fstack* s = model_stack();
    return s ? stack_lines(s->depth, s->table) : std::vector<std::string>{};
}

}  // namespace cellsim::support

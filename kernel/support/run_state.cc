// Run start and end for the support libraries.
#include "support/run_state.h"

#include <cstdio>
#include <utility>

#include "support/support.h"
#include "support/thread_data.h"

namespace cellsim::support {
namespace {

struct RunState {
    std::vector<std::string> packet_formats;
    std::vector<std::string> model_dirs;
    std::function<void()> end_program_hook;
};

RunState& state() {
    static RunState s;
    return s;
}

}  // namespace

void begin_run(const std::vector<std::string>& packet_format_names, const std::vector<std::string>& model_dirs) {
    RunState& s = state();
    s.packet_formats = packet_format_names;
    s.model_dirs = model_dirs;
    // A run that ended through Vos_End_Program in a test, or an earlier run
    // cut short, may have left records behind.
    calling_thread_record()->fstack.depth = 0;
    main_thread_record()->fstack.depth = 0;
}

void end_run() {
    RunState& s = state();
    s.packet_formats.clear();
    s.model_dirs.clear();
    s.end_program_hook = nullptr;
}

void set_end_program_hook(std::function<void()> hook) { state().end_program_hook = std::move(hook); }

const std::vector<std::string>& run_packet_format_names() { return state().packet_formats; }
const std::vector<std::string>& run_model_dirs() { return state().model_dirs; }

void run_end_program_hook() {
    static bool running = false;
    if (running) return;
    running = true;
    // Moved out so that the hook may itself set or clear the hook.
    std::function<void()> hook = std::move(state().end_program_hook);
    if (hook) {
        try {
            hook();
        } catch (...) {
            std::fprintf(stderr, "cellsim: the end-of-program handler failed\n");
        }
    }
    running = false;
}

}  // namespace cellsim::support

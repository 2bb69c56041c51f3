/*
 * Formats the trace lines of one process invocation and hands them to the kernel's trace printer.
 * The engine calls these functions only while pm_trace::on() holds, with invocation_line first and
 * return_line last. Each one formats into its own stack buffer, so they share no state.
 */
#include "runtime/process_trace.h"

#include <cstdio>

namespace pm_trace {
namespace {
// snprintf counts the terminator in this size, so at most 511 characters of a line are kept.
constexpr int line_size = 512;
}

void invocation_line(const char* model, bool restricted) {
    char line[line_size];
    std::snprintf(line, sizeof line, "invoking process (\"%s\")", model);
    sim_trace_print(line, restricted ? "<restricted process; tracing inhibited>" : nullptr, nullptr);
}

void return_line(const char* model) {
    char line[line_size];
    std::snprintf(line, sizeof line, "returning from process (\"%s\")", model);
    sim_trace_print(line, nullptr, nullptr);
}

void enter_line(const char* state) {
    char line[line_size];
    std::snprintf(line, sizeof line, "state (%s): enter executives", state);
    sim_trace_section(line);
}

void exit_line(const char* state) {
    char line[line_size];
    std::snprintf(line, sizeof line, "state (%s): exit executives", state);
    sim_trace_section(line);
}

void transition_lines(const char* from, const char* to, const char* condition, const char* executive) {
    char line[line_size];
    std::snprintf(line, sizeof line, "transition from state (%s) to state (%s)", from, to);
    sim_trace_section(line);
    // An empty condition or executive text prints no line; neither pointer may be null.
    if (condition[0] != '\0') {
        std::snprintf(line, sizeof line, "condition: \"%s\"", condition);
        sim_trace_print(line, nullptr, nullptr);
    }
    if (executive[0] != '\0') {
        std::snprintf(line, sizeof line, "executive: \"%s\"", executive);
        sim_trace_print(line, nullptr, nullptr);
    }
}

}  // namespace pm_trace

// Messages, simulation errors, process errors, trace lines, breakpoints.
// All go to standard error with the simulation time and the module, and
// are recorded in the results.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fmt/core.h>

#include "core/run.h"
#include "support/support.h"

namespace cellsim::core {

namespace {
// A model failing in a loop must not flood the console: after this many
// errors only the count goes on.
constexpr int max_errors_reported = 100;
}  // namespace

std::string Run::module_path() const { return current_ != nullptr ? current_->path : std::string("kernel"); }

void Run::message(const char* kind, std::vector<std::string> lines) {
    const std::string module = module_path();
    std::string text = fmt::format("{} at t={:.6f} in {}:", kind, now_, module);
    for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? " " : "\n    ") + lines[i];
    if (lines.empty()) text += " (no text)";
    std::fprintf(stderr, "%s\n", text.c_str());
    // Under --strict a model's message or warning ends the run: every one
    // the models send tells of something put in the place of what the
    // scenario asked for (a distribution replaced by a constant, an unknown
    // packet format, a disabled source), so the results would not be the
    // scenario's.
    const std::string_view k(kind);
    if (opt_.strict && (k == "message" || k == "warning")) {
        error_lines_.push_back(fmt::format("t={:.6f} {}: --strict: {}: {}", now_, module, kind,
                                           lines.empty() ? std::string("(no text)") : lines[0]));
        stop(RunStatus::Error);
    }
    messages_.push_back(MessageRecord{now_, module, kind, std::move(lines)});
}

void Run::report_error(std::string line) {
    ++errors_reported_;
    if (errors_reported_ <= max_errors_reported) {
        error_lines_.push_back(fmt::format("t={:.6f} {}: {}", now_, module_path(), line));
        message("error", {std::move(line)});
        if (errors_reported_ == max_errors_reported)
            std::fprintf(stderr, "further simulation errors of this run are not shown\n");
    }
    stop(RunStatus::Error);
}

void Run::sim_end(std::vector<std::string> lines) {
    std::string why = fmt::format("t={:.6f} {}: ended by the model", now_, module_path());
    for (const std::string& l : lines) why += "; " + l;
    if (!stopped_) error_lines_.push_back(why);
    message("end", std::move(lines));
    stop(RunStatus::Ended);
}

void Run::process_error_transit(const char* state, int count) {
    ++process_errors_;
    const std::string name = state != nullptr ? state : "(null)";
    std::vector<std::string> lines{
        count == 0 ? fmt::format("transition error in state \"{}\": no condition is true", name)
                   : fmt::format("transition error in state \"{}\": {} conditions are true", name, count),
        fmt::format("process model \"{}\"; function-call stack, innermost first:",
                    current_ != nullptr ? current_->model : "")};
    for (std::string& l : support::function_stack_lines()) lines.push_back("  " + l);
    if (opt_.strict) error_lines_.push_back(fmt::format("t={:.6f} {}: {}", now_, module_path(), lines[0]));
    message("process error", std::move(lines));
    if (opt_.strict) stop(RunStatus::Error);
}

// The run ends once the invocation returns. A model that is truly stuck
// never returns: the budget is given again, and if it runs out once more in
// the same invocation the program ends as a broken function stack does.
void Run::process_error_livelock() {
    ++process_errors_;
    std::vector<std::string> lines{
        fmt::format("livelock: more than {} state transitions in one invocation", opt_.transit_budget),
        fmt::format("process model \"{}\"; function-call stack, innermost first:",
                    current_ != nullptr ? current_->model : "")};
    for (std::string& l : support::function_stack_lines()) lines.push_back("  " + l);
    error_lines_.push_back(fmt::format("t={:.6f} {}: {}", now_, module_path(), lines[0]));
    message("process error", std::move(lines));
    stop(RunStatus::Error);
    if (++livelock_reports_ >= 2) {
        std::fprintf(stderr, "the process does not return from its invocation; ending the program\n");
        if (opt_.on_program_end) opt_.on_program_end(collect());
        std::fflush(nullptr);
        std::_Exit(1);
    }
    SimI_Fsm_Transit_Counter = opt_.transit_budget;
}

void Run::trace_line(const char* text, bool section) {
    if (!trace_.tracing() || text == nullptr) return;
    trace_.line(now_, module_path(), text, section);
}

void Run::state_update(const char* state, int forced, int enter) {
    if (trace_.animating()) trace_.state_update(now_, module_path(), state != nullptr ? state : "", forced, enter);
}

void Run::breakpoint(const char* label) {
    if (!trace_.breaks_on(label)) return;
    message("breakpoint", {fmt::format("breakpoint \"{}\"", label)});
}

}  // namespace cellsim::core

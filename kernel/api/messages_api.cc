// Messages, warnings and ending the run.
#include <cstdarg>
#include <string>
#include <vector>

#include "api/api_context.h"

using cellsim::api::run_for;

namespace {

void add(std::vector<std::string>& lines, const char* line) {
    if (line != nullptr) lines.emplace_back(line);
}

// The lines of a null-ended list. A list longer than this is taken as one
// whose terminator was forgotten.
constexpr int max_lines = 64;

std::vector<std::string> collect(const char* first, va_list ap) {
    std::vector<std::string> lines;
    for (const char* line = first; line != nullptr && lines.size() < max_lines; line = va_arg(ap, const char*))
        lines.emplace_back(line);
    return lines;
}

void warn(const char* caller, const char* first, va_list ap) {
    auto* run = run_for(caller);
    if (run == nullptr) return;
    run->message("warning", collect(first, ap));
}

}  // namespace

extern "C" {

void prim_sim_message(const char* line1, const char* line2) {
    auto* run = run_for("prim_sim_message");
    if (run == nullptr) return;
    std::vector<std::string> lines;
    for (const char* l : {line1, line2}) add(lines, l);
    run->message("message", std::move(lines));
}

void prim_sim_end(const char* line1, const char* line2, const char* line3, const char* line4) {
    auto* run = run_for("prim_sim_end");
    if (run == nullptr) return;
    std::vector<std::string> lines;
    for (const char* l : {line1, line2, line3, line4}) add(lines, l);
    run->sim_end(std::move(lines));
}

// Major and minor warnings are reported alike.
void prim_prg_odb_print_major(const char* line, ...) {
    va_list ap;
    va_start(ap, line);
    warn("prim_prg_odb_print_major", line, ap);
    va_end(ap);
}

void prim_prg_odb_print_minor(const char* line, ...) {
    va_list ap;
    va_start(ap, line);
    warn("prim_prg_odb_print_minor", line, ap);
    va_end(ap);
}

}  // extern "C"

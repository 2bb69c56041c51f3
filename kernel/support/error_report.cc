/*
 * Builds the lines of an error report, prints them and ends the program, as separate steps.
 * Printing also replaces the stored copy that last_error_report returns by reference, so a caller
 * who needs an older report must copy it. end_program prints no report itself, so one has to be
 * printed before it.
 */
#include "support/error_report.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "support/run_state.h"

namespace cellsim::support {
namespace {

std::vector<std::string>& last_report() {
    static std::vector<std::string> r;
    return r;
}

}  // namespace

std::vector<std::string> error_report_lines(int severity, const char* package, const char* error, const char* label,
                                            const std::vector<std::string>& details, uint32_t depth,
                                            const std::vector<std::string>& stack) {
    std::vector<std::string> lines;
    std::string head = "cellsim: ";
    head += package ? package : "kernel";
    head += " error (severity " + std::to_string(severity) + ")";
    if (error) head += std::string(": ") + error;
    lines.push_back(head);
    if (label) lines.push_back(std::string("  in: ") + label);
    for (const auto& d : details) lines.push_back("  " + d);
    if (!stack.empty()) {
        // `depth` is printed as the caller gives it and may differ from the number of stack lines.
        lines.push_back("  function stack, innermost first (" + std::to_string(depth) + " records):");
        for (const auto& s : stack) lines.push_back("    " + s);
    }
    return lines;
}

void print_error_report(const std::vector<std::string>& lines) {
    for (const auto& l : lines) std::fprintf(stderr, "%s\n", l.c_str());
    std::fflush(stderr);
    last_report() = lines;
}

const std::vector<std::string>& last_error_report() { return last_report(); }

void end_program() {
    // The hook runs first so that its output is flushed too; the flushes are explicit because
    // _Exit need not write out buffered text.
    run_end_program_hook();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace cellsim::support

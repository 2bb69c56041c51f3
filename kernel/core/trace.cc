/*
 * Opens the output files a run asks for, writes trace lines and animation records to them, and
 * matches labels against the run's lists. Trace lines go to stderr unless a trace file is named.
 */
#include "core/trace.h"

#include <cerrno>
#include <cstring>

#include <fmt/core.h>

#include "common/json_text.h"

namespace cellsim::core {

namespace {

FILE* open_for_writing(const std::string& path, const char* what) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        throw ScenarioError(fmt::format("cannot write the {} \"{}\": {}", what, path, std::strerror(errno)));
    return f;
}

}  // namespace

Trace::Trace(const RunOptions& opt)
    : tracing_(opt.trace || !opt.trace_modules.empty()), ltrace_(opt.ltrace_labels), break_(opt.break_labels) {
    if (!opt.trace_file.empty()) {
        out_ = open_for_writing(opt.trace_file, "trace file");
        // Marks out_ as ours to close; stderr, its default, must stay open.
        own_out_ = true;
    }
    if (!opt.animate_file.empty()) {
        try {
            anim_ = open_for_writing(opt.animate_file, "animation file");
        } catch (...) {
            // The destructor does not run when a constructor throws, so the trace file opened
            // above has to be closed here.
            if (own_out_) std::fclose(out_);
            throw;
        }
    }
}

Trace::~Trace() {
    if (own_out_) std::fclose(out_);
    if (anim_ != nullptr) std::fclose(anim_);
}

void Trace::line(double now, const std::string& module, const char* text, bool section) {
    // The time is right-aligned in 14 columns: 1.5 prints as 1.500000 after six spaces.
    fmt::print(out_, "{:>14.6f} {} {} {}\n", now, module, section ? "*" : "|", text);
}

void Trace::state_update(double now, const std::string& module, const char* state, int forced, int enter) {
    if (anim_ == nullptr) return;
    fmt::print(anim_, "{{\"time\":{},\"module\":{},\"state\":{},\"forced\":{},\"enter\":{}}}\n", now,
               json_string(module), json_string(state), forced, enter);
}

bool Trace::contains(const std::vector<std::string>& v, const char* label) {
    // strcmp must not be given a null pointer, so a null label matches nothing.
    if (label == nullptr) return false;
    for (const std::string& s : v)
        if (std::strcmp(s.c_str(), label) == 0) return true;
    return false;
}

}  // namespace cellsim::core

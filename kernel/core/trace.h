// Tracing, debugger trace points and the animation record of one run.
//
// Everything here is reached only when the run asked for it: the models
// test SimE_Debug / SimS_Anim_Active before calling in, and the kernel
// formats nothing per event while tracing is off.
#ifndef CELLSIM_CORE_TRACE_H
#define CELLSIM_CORE_TRACE_H

#include <cstdio>
#include <string>
#include <vector>

#include "cellsim/simulation.h"

namespace cellsim::core {

class Trace {
public:
    // Opens trace_file and animate_file; throws ScenarioError when one
    // cannot be opened for writing.
    explicit Trace(const RunOptions& opt);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool tracing() const { return tracing_; }
    bool animating() const { return anim_ != nullptr; }

    // One trace line, prefixed with the time and the module.
    void line(double now, const std::string& module, const char* text, bool section);
    // One JSON object per line: time, module, state, forced, enter.
    void state_update(double now, const std::string& module, const char* state, int forced, int enter);

    bool ltrace_active(const char* label) const { return contains(ltrace_, label); }
    bool breaks_on(const char* label) const { return contains(break_, label); }

private:
    static bool contains(const std::vector<std::string>& v, const char* label);

    bool tracing_;
    FILE* out_ = stderr;
    bool own_out_ = false;
    FILE* anim_ = nullptr;
    std::vector<std::string> ltrace_, break_;
};

}  // namespace cellsim::core

#endif

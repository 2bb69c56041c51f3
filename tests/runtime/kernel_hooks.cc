/*
 * Each C-linkage hook turns its arguments into one line of text and appends it to a shared list,
 * so the list keeps the order of calls across different hooks. The inhibition query differs: it
 * leaves no line and returns a shared flag. List and flag outlive a single test, so clear must run
 * before a test relies on either.
 */
#include "tests/runtime/kernel_hooks.h"

#include "kernel/api/kernel_api.h"

namespace hooks {
std::vector<std::string> calls;
int inhibited = 0;

void clear() {
    calls.clear();
    inhibited = 0;
}

std::vector<std::string> only(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}
}  // namespace hooks

extern "C" {

void sim_trace_print(const char* line1, const char* line2, const char* line3) {
    std::string c = std::string("print: ") + line1;
    if (line2 != nullptr) c += std::string(" | ") + line2;
    if (line3 != nullptr) c += std::string(" | ") + line3;
    hooks::calls.push_back(c);
}

void sim_trace_section(const char* line) { hooks::calls.push_back(std::string("section: ") + line); }

void sim_pro_err_transit(const char* state_name, int count) {
    hooks::calls.push_back(std::string("transit: ") + state_name + " " + std::to_string(count));
}

void sim_pro_err_livelock(void) { hooks::calls.push_back("livelock"); }

void sim_obj_aapb_pr_state_update(const char* state_name, int forced, int enter) {
    hooks::calls.push_back(std::string("anim: ") + state_name + " " + std::to_string(forced) + " " +
                           std::to_string(enter));
}

int sim_ev_trace_inhibited(void) { return hooks::inhibited; }
}

// The distribution text parser and loader of a model library: the input
// is a distribution text, loaded through TARQ_subnet-scenario1's own
// oms_dist_load_from_string (opened by ModelLibrary, as `cellsim dist`
// does) and drawn from. A text either loads, or the library ends the
// "run" (prim_sim_end) or the kernel reports a simulation error; draws and
// moments never crash.
#include <cstdint>
#include <string>

#include "cellsim/tool_context.h"
#include "dist_api.h"

using cellsim_fuzz::dist_api;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Texts are attribute values: no NUL inside, a bounded length.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos || text.size() > 255) return -1;
    // Scripted files are read from the model directories: keep the
    // harness to its own directory.
    if (text.find('/') != std::string::npos) return -1;
    cellsim::ToolContext context(1, {CELLSIM_FUZZ_DATA_DIR});
    DistHandle* h = dist_api().load(text.c_str());
    if (h == nullptr || context.ended()) return 0;
    for (int i = 0; i < 16 && !context.ended(); ++i) (void)dist_api().outcome(h);
    (void)dist_api().mean(h);
    (void)dist_api().variance(h);
    return 0;
}

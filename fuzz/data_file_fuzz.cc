// Data files: the input is the content of a scripted data file, loaded
// with "scripted fuzz_data" through TARQ_subnet-scenario1's distribution
// loader (the kernel's data-file reader, then the library's conversion of
// each entry) and replayed. Any content either loads or is refused with a
// message; replaying it never crashes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cellsim/tool_context.h"
#include "dist_api.h"

using cellsim_fuzz::dist_api;

namespace {

// A directory of this process for the data file.
const std::string& data_dir() {
    static const std::string dir = [] {
        const char* t = std::getenv("TMPDIR");
        std::string d = std::string(t && *t ? t : "/tmp") + "/cellsim_fuzz_data_" + std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = data_dir() + "/fuzz_data";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    cellsim::ToolContext context(1, {data_dir()});
    DistHandle* h = dist_api().load("scripted fuzz_data");
    if (h == nullptr || context.ended()) return 0;
    for (int i = 0; i < 16 && !context.ended(); ++i) (void)dist_api().outcome(h);
    (void)dist_api().mean(h);
    return 0;
}

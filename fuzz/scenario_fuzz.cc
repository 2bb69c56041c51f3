// The scenario loader with overrides: the input is a scenario file, then
// optionally "\n---\n" and one --set assignment per line. Whatever the
// input, loading either succeeds or throws ScenarioError; the canonical
// text of a loaded scenario can always be made.
#include <cstdint>

#include "cellsim/scenario.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const cellsim_fuzz::Split in = cellsim_fuzz::split_input(data, size);
    const std::string path = cellsim_fuzz::write_input("scenario.toml", in.text);
    try {
        cellsim::Scenario sc = cellsim::load_scenario(path);
        for (const std::string& line : in.lines) cellsim::apply_override(sc, line);
        cellsim::resolve_expressions(sc);
        (void)cellsim::scenario_text(sc);
    } catch (const cellsim::ScenarioError&) {}
    return 0;
}

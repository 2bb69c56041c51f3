// JSON text of a string, shared by every JSON document cellsim writes
// (`run --json`, `export --format json`). How a number that is not finite
// is spelt differs between those documents and stays with each of them.
#ifndef CELLSIM_ANALYSIS_JSON_TEXT_H
#define CELLSIM_ANALYSIS_JSON_TEXT_H

#include <string>

namespace cellsim::analysis {

// Quoted, with '"', '\\' and control characters escaped; other bytes
// (UTF-8 included) pass unchanged.
std::string json_string(const std::string& s);

}  // namespace cellsim::analysis

#endif

// JSON text of strings and numbers: the one writer of the JSON documents
// cellsim's tools write (`run --json`, `export --format json`,
// `capacity --json`, the report's chart data).
//
// JSON has no NaN or infinities. Each document has one spelling for them,
// kept because files and readers rely on it:
//   run --json           the strings "nan", "inf", "-inf"  (NonFinite::strings)
//   export --format json NaN null, infinities 1e999, -1e999 (NonFinite::null_and_overflow;
//                        read as infinity by Python's json, pandas and R's jsonlite)
//   capacity --json,     null for all three                 (NonFinite::null;
//   the report's charts                                      a missing value to Vega)
#ifndef CELLSIM_ANALYSIS_JSON_TEXT_H
#define CELLSIM_ANALYSIS_JSON_TEXT_H

#include <string>

namespace cellsim::analysis {

// Quoted, with '"', '\\' and control characters escaped; other bytes
// (UTF-8 included) pass unchanged.
std::string json_string(const std::string& s);

enum class NonFinite { strings, null_and_overflow, null };

// A finite number in the shortest text that reads back as the same double,
// or with `digits` significant digits when given (capacity --json: 9, a
// float's round trip); one that is not finite as `spelling` says.
std::string json_number(double v, NonFinite spelling, int digits = 0);

}  // namespace cellsim::analysis

#endif

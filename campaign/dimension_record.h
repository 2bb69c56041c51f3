// The result of `cellsim dimension`, kept in its campaign database beside
// the runs: one row per target of table "dimension" (created where absent;
// readers that do not know it never look at it), so `cellsim report` can
// draw the root over the runs that found it. A later dimensioning into the
// same file replaces the rows.
#ifndef CELLSIM_CAMPAIGN_DIMENSION_RECORD_H
#define CELLSIM_CAMPAIGN_DIMENSION_RECORD_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace cellsim::campaign {

struct DimensionRecord {
    std::string target;  // "blocking probability<=0.02"
    std::string param;   // the parameter dimensioned
    std::string metric;
    bool at_most = true;  // "<="
    double bound = 0;     // the target's VALUE
    std::string status;   // "found" or "met everywhere"
    double root = NAN, low = NAN, high = NAN;
    double level = 0.95, precision = 0;
    double theory_root = NAN;   // NaN: no theory
    std::string theory_method;  // "product form", "fixed point" or ""
    int64_t runs = 0;           // complete runs the database held
};

// Replaces the file's dimension rows by `rows`. Throws std::runtime_error
// naming the file.
void record_dimension(const std::string& db_path, const std::vector<DimensionRecord>& rows);

// The file's dimension rows, in the order recorded; none for a file no
// dimensioning wrote. Opens it read-only. Throws std::runtime_error.
std::vector<DimensionRecord> read_dimension(const std::string& db_path);

// How the root and its interval are found, for captions.
extern const char* const dimension_method_text;

}  // namespace cellsim::campaign

#endif

/*
 * Rebuilds each run of one results file from its stored rows and writes it to another, reading and
 * writing through ResultsDb alone.
 */
#include "copy_runs.h"

#include <vector>

#include "cellsim/results_db.h"

namespace cellsim_test {

void copy_runs(const std::string& from, const std::string& to) {
    cellsim::ResultsDb src(from, cellsim::ResultsDb::Access::ReadOnly), dst(to);
    for (const cellsim::RunRow& row : src.list_runs()) {
        cellsim::RunResults res;
        std::vector<cellsim::DerivedScalar> derived;
        for (const cellsim::ScalarRow& s : src.read_scalars(row.run_id)) {
            // write_run takes derived metrics apart from the run's own scalars, and only the
            // latter carry the kernel flag.
            if (s.derived) derived.push_back({s.module, s.name, s.value});
            else res.scalars.push_back({s.module, s.name, s.value, s.kernel});
        }
        res.statistics = src.read_statistics(row.run_id);
        res.messages = src.read_messages(row.run_id);
        dst.write_run(row.record, res, derived);
    }
}

}  // namespace cellsim_test

// The page of `cellsim capacity --report`: the admission region of a test
// (the largest class-0 count against the other-class count) and the
// largest transmit power along its edge; for the dual-mode tests, how the
// region shrinks with the calls' distance and with Alpha.
#ifndef CELLSIM_REPORT_CAPACITY_REPORT_H
#define CELLSIM_REPORT_CAPACITY_REPORT_H

#include <string>

#include "theory/admission_region.h"

namespace cellsim::report {

// Rows up to `max_other` other-class calls per region.
std::string capacity_report(const theory::AdmissionTest& test, theory::TestSetting setting, int max_other,
                            const std::string& plugin_dir);

}  // namespace cellsim::report

#endif

// A file path as the report shows it to people: relative to the directory
// the report is made in when the file lies below it (runs record their
// scenario by its absolute path, which names the machine's directories),
// else as recorded.
#ifndef CELLSIM_REPORT_SHOWN_PATH_H
#define CELLSIM_REPORT_SHOWN_PATH_H

#include <string>

namespace cellsim::report {

std::string shown_path(const std::string& path);

}  // namespace cellsim::report

#endif

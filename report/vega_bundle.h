// The charting library inlined into every report: Debian's libjs-vega,
// which ships Vega as one UMD file per module. The modules are joined
// under a small module loader of our own, so the page needs no network
// and no bundler.
#ifndef CELLSIM_REPORT_VEGA_BUNDLE_H
#define CELLSIM_REPORT_VEGA_BUNDLE_H

#include <string>

namespace cellsim::report {

// The directory the modules are read from (the build's setting,
// /usr/share/javascript/vega on Debian).
std::string vega_directory();

// One script that defines `window.vega` (parse, View and the transforms a
// chart uses). Throws std::runtime_error naming the file that is missing.
std::string vega_script(const std::string& dir = vega_directory());

}  // namespace cellsim::report

#endif

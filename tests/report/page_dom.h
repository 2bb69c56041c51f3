// Reading a report page's DOM after Chromium ran its scripts: the charts
// by name, the items Vega drew under a mark, the table beside a chart, and
// the check that every chart rendered offline without a console message.
#ifndef CELLSIM_TESTS_REPORT_PAGE_DOM_H
#define CELLSIM_TESTS_REPORT_PAGE_DOM_H

#include <string>
#include <vector>

#include "chromium.h"

namespace cellsim_test {

// One browser for the whole test program.
Chromium& browser();

// A path for a screenshot in the test's output directory (artefacts/).
std::string artefact(const std::string& name);

// The value of attribute `name` of the element with id `element_id`.
std::string attr(const std::string& dom, const std::string& element_id, const std::string& name);

// The <figure> of the chart named `name`, up to its end.
std::string figure(const std::string& dom, const std::string& name);
std::vector<std::string> figure_names(const std::string& dom);

// The items Vega drew for mark `mark`: the children of every container
// <g class="mark-TYPE role-mark MARK">.
std::vector<std::string> items(const std::string& fig, const std::string& mark);

// The text of a <text> item.
std::string item_text(const std::string& item);

// The (x, y) of an item's transform="translate(x,y)"; NaN when it has none.
std::pair<double, double> item_place(const std::string& item);

// The rows of the table that follows the chart: its cells as text.
std::vector<std::vector<std::string>> table_after(const std::string& dom, const std::string& name);

// The rows of the first table after `marker` in the DOM.
std::vector<std::vector<std::string>> table_at(const std::string& dom, const std::string& marker);

bool finite_text(const std::string& s);

// Every chart rendered, no script error, not a single console message, nothing fetched.
void expect_rendered(const Page& page, const std::string& html);

}  // namespace cellsim_test

#endif

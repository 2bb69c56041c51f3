// The runnable blocks of a Markdown document, and how a block's output is
// compared with the output the document quotes.
//
// A fenced block is run when the line before its opening fence (blank lines
// between allowed) is one of these HTML comments, which a forge does not
// show:
//   <!-- doc-test -->              run the block (info string sh, python or r)
//   <!-- doc-test needs CMD ... --> the same; skipped, saying so, where a CMD
//                                  is not on PATH (sh blocks)
//   <!-- doc-test output -->       the block is the output of the run block
//                                  before it ("..." lines stand for any lines)
//   <!-- doc-test run: COMMAND --> a shell command run at this place and not
//                                  shown (what a block the test cannot run,
//                                  such as a build, leaves behind)
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace cellsim::doctest {

struct DocBlock {
    int line = 0;                    // line of the opening fence (or of the run: comment)
    std::string lang;                // "sh", "python" or "r"
    std::string text;                // the block's lines, each ending in a line break
    std::vector<std::string> needs;  // commands that must be on PATH
    bool hidden = false;             // from a run: comment
    bool has_expected = false;       // an output block follows
    std::string expected;            // its lines
    int expected_line = 0;
};

struct DocError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The marked blocks of a document in document order; a marker that is not
// followed by a fence, an unclosed fence, an unknown info string or an
// output block without a run block before it is a DocError naming the line.
std::vector<DocBlock> marked_blocks(const std::string& document, const std::string& name);

// Whether output matches the quoted text: line by line, trailing blanks
// ignored, a line "..." matching any run of lines (none included).
bool output_matches(const std::string& expected, const std::string& output);

// The modules a Python block imports and the packages an R block uses
// (library(), require(), PKG::), each once, in the order met.
std::vector<std::string> python_imports(const std::string& code);
std::vector<std::string> r_packages(const std::string& code);

}  // namespace cellsim::doctest

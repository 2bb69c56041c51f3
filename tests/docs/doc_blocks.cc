/*
 * Turns the marked code blocks of a Markdown document into runnable blocks, compares their output
 * with what the document shows, and lists the Python and R packages that code names. marked_blocks
 * walks the lines once and returns blocks in document order; an output marker adds no block but
 * fills in the expected text of the last one. output_matches takes such an expected text and the
 * real output. The two package scanners work on source text alone and share nothing with the walk.
 */
#include "doc_blocks.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace cellsim::doctest {
namespace {

// A final newline adds no empty line: "a" and "a\n" both give one line. A carriage return stays on
// its line, which is why the trimming helpers strip it.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string rtrim(const std::string& s) {
    const auto e = s.find_last_not_of(" \t\r");
    return e == std::string::npos ? "" : s.substr(0, e + 1);
}

// Only a fence at column 0 opens a block, while the closing fence is compared after trimming and
// may be indented.
bool is_fence(const std::string& line) { return line.rfind("```", 0) == 0; }

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Keeps the order of first appearance.
void add_once(std::vector<std::string>& list, const std::string& item) {
    if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

std::vector<DocBlock> marked_blocks(const std::string& document, const std::string& name) {
    const std::vector<std::string> lines = split_lines(document);
    const std::regex marker(R"(^<!--\s*doc-test(.*?)\s*-->\s*$)");
    // Returns the error so that each caller throws it itself. Indexes count from 0 and messages
    // from 1: i = 0 reports "name:1: ...".
    auto fail = [&](size_t i, const std::string& what) -> DocError {
        return DocError(name + ":" + std::to_string(i + 1) + ": " + what);
    };
    std::vector<DocBlock> blocks;
    bool last_was_run = false;  // the block before an output block ran
    for (size_t i = 0; i < lines.size(); ++i) {
        // Skipping the whole block keeps a marker quoted inside it from being taken as a real one.
        if (is_fence(lines[i])) {  // an unmarked block: skip to its end
            size_t j = i + 1;
            while (j < lines.size() && trim(lines[j]) != "```") ++j;
            if (j == lines.size()) throw fail(i, "the block is not closed");
            i = j;
            last_was_run = false;
            continue;
        }
        std::smatch m;
        if (!std::regex_match(lines[i], m, marker)) {
            // Blank lines may stand between a block and its output marker; any other text breaks
            // the link.
            if (!trim(lines[i]).empty()) last_was_run = false;
            continue;
        }
        const std::string args = trim(m[1].str());
        // Tested before the split into words, because the rest is a free command line: "run: ls
        // -l" gives the text "ls -l\n".
        if (args.rfind("run:", 0) == 0) {
            DocBlock b;
            b.line = int(i + 1);
            b.lang = "sh";
            b.text = trim(args.substr(4)) + "\n";
            b.hidden = true;
            blocks.push_back(b);
            last_was_run = true;
            continue;
        }
        const std::vector<std::string> arg_words = words(args);
        const bool output = arg_words.size() == 1 && arg_words[0] == "output";
        const bool needs = !arg_words.empty() && arg_words[0] == "needs";
        // A bare marker is accepted; "needs" without a command and "output" with further words are
        // refused.
        if (!arg_words.empty() && !output && !(needs && arg_words.size() > 1))
            throw fail(i, "unknown doc-test marker '" + args + "' (doc-test, doc-test needs CMD, doc-test output, " +
                              "doc-test run: COMMAND)");
        size_t f = i + 1;
        while (f < lines.size() && trim(lines[f]).empty()) ++f;
        if (f == lines.size() || !is_fence(lines[f])) throw fail(i, "the doc-test marker is not followed by a block");
        size_t end = f + 1;
        std::string text;
        while (end < lines.size() && trim(lines[end]) != "```") text += lines[end++] + "\n";
        if (end == lines.size()) throw fail(f, "the block is not closed");
        if (output) {
            if (!last_was_run || blocks.empty())
                throw fail(i, "an output block must follow the block whose output it is");
            blocks.back().has_expected = true;
            blocks.back().expected = text;
            blocks.back().expected_line = int(f + 1);
            // A block takes one expected output, so a second output marker in a row is refused.
            last_was_run = false;
        } else {
            DocBlock b;
            b.line = int(f + 1);
            b.lang = trim(lines[f].substr(3));
            if (b.lang != "sh" && b.lang != "python" && b.lang != "r")
                throw fail(f, "a marked block is sh, python or r, not '" + b.lang + "'");
            if (needs) b.needs.assign(arg_words.begin() + 1, arg_words.end());
            b.text = text;
            blocks.push_back(b);
            last_was_run = true;
        }
        // Stands on the closing fence, which the loop's increment then passes; otherwise it would
        // be read as opening an unmarked block.
        i = end;
    }
    return blocks;
}

// Trailing blanks are ignored on both sides. An expected line that is exactly "..." stands for
// zero or more output lines.
bool output_matches(const std::string& expected, const std::string& output) {
    std::vector<std::string> want = split_lines(expected), got = split_lines(output);
    for (auto& l : want) l = rtrim(l);
    for (auto& l : got) l = rtrim(l);
    // can[i][j]: want[i..] matches got[j..]
    std::vector<std::vector<char>> can(want.size() + 1, std::vector<char>(got.size() + 1, 0));
    can[want.size()][got.size()] = 1;
    // Filled from the end, since a cell needs the row below and the cell to its right. For a, ...,
    // c against a, b, c: can[2][2] holds as c equals c, "..." carries that back to can[1][1], and
    // a equals a makes can[0][0] true.
    for (size_t i = want.size(); i-- > 0;) {
        for (size_t j = got.size() + 1; j-- > 0;) {
            // The first term lets "..." match nothing more; the second lets it take got[j] and
            // stay in force.
            if (want[i] == "...") can[i][j] = can[i + 1][j] || (j < got.size() && can[i][j + 1]);
            else can[i][j] = j < got.size() && want[i] == got[j] && can[i + 1][j + 1];
        }
    }
    return can[0][0] != 0;
}

std::vector<std::string> python_imports(const std::string& code) {
    std::vector<std::string> mods;
    const std::regex import_line(R"(^\s*import\s+(.+)$)"), from_line(R"(^\s*from\s+([\w.]+)\s+import\b.*)");
    for (const std::string& line : split_lines(code)) {
        std::smatch m;
        if (std::regex_match(line, m, from_line)) {
            add_once(mods, m[1].str());
        } else if (std::regex_match(line, m, import_line)) {
            std::string list = m[1].str();
            list = list.substr(0, list.find('#'));
            std::istringstream in(list);
            std::string item;
            while (std::getline(in, item, ',')) {
                const auto w = words(item);
                // The first word drops an alias: "import os.path as p, sys" gives os.path and sys.
                if (!w.empty()) add_once(mods, w[0]);
            }
        }
    }
    return mods;
}

std::vector<std::string> r_packages(const std::string& code) {
    std::vector<std::string> pkgs;
    // Group 1 is the name in a loading call, group 2 the prefix in a use such as dplyr::filter;
    // one match sets only one of them.
    const std::regex use(R"((?:library|require|requireNamespace)\(\s*["']?([A-Za-z][\w.]*)|([A-Za-z][\w.]*)::)");
    for (std::sregex_iterator it(code.begin(), code.end(), use), end; it != end; ++it)
        add_once(pkgs, (*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
    return pkgs;
}

}  // namespace cellsim::doctest

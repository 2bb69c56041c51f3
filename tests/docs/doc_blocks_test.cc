/*
 * Feeds small in-memory Markdown documents and code snippets to the block parser, the output
 * matcher and the import scanners, and checks what they return or throw. No file is read and no
 * block is executed, so these cases pin down the rules the document runner relies on without
 * needing a shell, Python or R. The matcher and the refusals are driven by tables, where a new
 * case is one more row.
 */
#include "doc_blocks.h"

#include <gtest/gtest.h>

namespace cellsim::doctest {
namespace {

TEST(DocBlocks, FindsTheMarkedBlocksInOrderWithTheirOutputsAndLeavesTheOthers) {
    const std::string doc =
        "# Title\n"
        "```sh\nnot marked\n```\n"
        "<!-- doc-test -->\n"
        "```sh\ncellsim run\necho done\n```\n"
        "\n<!-- doc-test output -->\n\n"
        "```\ndone\n```\n"
        "<!-- doc-test run: cellsim run --quiet -->\n"
        "<!-- doc-test needs sqlite3 jq -->\n"
        "```sh\nsqlite3 x.db .tables\n```\n"
        "<!-- doc-test -->\n"
        "```python\nimport pandas as pd\n```\n";
    const auto blocks = marked_blocks(doc, "X.md");
    // Four, because the unmarked block is dropped and the output block is folded into the run
    // block before it, while the run: comment counts as a block of its own. The assertion stops
    // the test before the indexing below could go out of range.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].line, 6);
    EXPECT_EQ(blocks[0].text, "cellsim run\necho done\n");
    EXPECT_TRUE(blocks[0].has_expected);
    EXPECT_EQ(blocks[0].expected, "done\n");
    EXPECT_TRUE(blocks[1].hidden);
    EXPECT_EQ(blocks[1].text, "cellsim run --quiet\n");
    EXPECT_EQ(blocks[2].needs, (std::vector<std::string>{"sqlite3", "jq"}));
    EXPECT_FALSE(blocks[2].has_expected);
    EXPECT_EQ(blocks[3].lang, "python");
}

TEST(DocBlocks, RefusesMarkersThatCannotBeRunNamingTheLine) {
    const struct {
        const char* doc;
        const char* message;
    } cases[] = {
        {"text\n<!-- doc-test -->\nno block\n", "X.md:2: the doc-test marker is not followed by a block"},
        {"<!-- doc-test -->\n```sh\nnever closed\n", "X.md:2: the block is not closed"},
        {"<!-- doc-test -->\n```toml\na = 1\n```\n", "X.md:2: a marked block is sh, python or r, not 'toml'"},
        {"```sh\nls\n```\n<!-- doc-test output -->\n```\nx\n```\n",
         "X.md:4: an output block must follow the block whose output it is"},
        {"<!-- doc-test -->\n```sh\nls\n```\nSome prose.\n<!-- doc-test output -->\n```\nx\n```\n",
         "X.md:6: an output block must follow the block whose output it is"},
        {"<!-- doc-test outptu -->\n```sh\nls\n```\n", "X.md:1: unknown doc-test marker 'outptu'"},
    };
    for (const auto& c : cases) {
        try {
            marked_blocks(c.doc, "X.md");
            // This records a failure without leaving the loop, so the remaining cases are still
            // tried.
            ADD_FAILURE() << "accepted: " << c.doc;
        } catch (const DocError& e) {
            // Only the start of the message is compared, so the parser may add detail after it; a
            // shorter message still fails.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.message).size()), c.message) << c.doc;
        }
    }
}

TEST(DocBlocks, OutputMatchesLineByLineWithEllipsisForAnyLines) {
    // The last two rows show that each quoted line needs its own output line: the single "b" in
    // "a, b" cannot serve both quoted ones.
    const struct {
        const char* expected;
        const char* output;
        bool matches;
    } cases[] = {
        {"a\nb\n", "a\nb\n", true},
        {"a\nb\n", "a  \nb\n", true},  // trailing blanks
        {"a\nb\n", "a\nb\nc\n", false},
        {"a\nb\n", "a\nB\n", false},
        {"a\n...\nz\n", "a\nz\n", true},
        {"a\n...\nz\n", "a\nb\nc\nz\n", true},
        {"a\n...\nz\n", "a\nb\nc\n", false},
        {"...\nz\n", "x\ny\nz\n", true},
        {"...\nb\n...\n", "a\nb\nc\n", true},
        {"...\nb\n...\n", "a\nc\n", false},
        {"a\n...\nb\n...\nb\n", "a\nb\nx\nb\n", true},
        {"a\n...\nb\n...\nb\n", "a\nb\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output_matches(c.expected, c.output), c.matches) << c.expected << "|" << c.output;
}

TEST(DocBlocks, NamesTheModulesAndPackagesTheBlocksUse) {
    EXPECT_EQ(python_imports("import sqlite3, pandas as pd  # x\nfrom matplotlib import pyplot\nimport numpy\n"),
              (std::vector<std::string>{"sqlite3", "pandas", "matplotlib", "numpy"}));
    // A dotted name stays whole, since the runner probes an interpreter with "import" plus this
    // exact string.
    EXPECT_EQ(python_imports("import matplotlib.pyplot as plt\nx = 1  # import nothing\n"),
              (std::vector<std::string>{"matplotlib.pyplot"}));
    // DBI is met twice, by library() and by DBI::, but listed once at its first place.
    EXPECT_EQ(r_packages(
                  "library(DBI)\ncon <- dbConnect(RSQLite::SQLite(), f)\nrequire('ggplot2')\nDBI::dbDisconnect(con)\n"),
              (std::vector<std::string>{"DBI", "RSQLite", "ggplot2"}));
}

}  // namespace
}  // namespace cellsim::doctest

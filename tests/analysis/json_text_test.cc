// The JSON string text that `run --json` and `export --format json` share.
#include <gtest/gtest.h>

#include "analysis/json_text.h"

using cellsim::analysis::json_string;

TEST(JsonText, EscapesWhatJsonRequiresAndPassesTheRest) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"net.queue", "\"net.queue\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"l1\nl2\r\tx", "\"l1\\nl2\\r\\tx\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {std::string("nul\0!", 5), std::string("\"nul\\u0000!\"")},
        {"\x7f", "\"\x7f\""},                                          // DEL is allowed unescaped
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // UTF-8 bytes unchanged
    };
    for (const Case& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

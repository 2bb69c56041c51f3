// The text of strings and numbers that every JSON document shares
// (common/json_text.h), and the text spelling of numbers (common/number_text.h).
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/json_text.h"
#include "common/number_text.h"

using cellsim::json_string;

// Exact expected text pins the shared writers: json_string for quoting, json_number for numbers
// inside a document, and number_text for numbers in plain text. JSON has no literal for NaN or the
// infinities, so json_number takes an argument that picks their spelling, while number_text writes
// bare words. The tests share no state and can run in any order.
TEST(JsonText, EscapesWhatJsonRequiresAndPassesTheRest) {
    struct Case {
        std::string in, out;
    };
    // The NUL case passes a length of 5, because a plain literal would be read only up to its
    // first zero byte and the "!" after it would be lost.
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

TEST(JsonText, NumbersInEachDocumentsSpelling) {
    using cellsim::json_number;
    using NonFinite = cellsim::JsonNonFinite;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double v;
        NonFinite spelling;
        int digits;
        std::string out;
    };
    // A digit count of 9 means significant digits: 0.1f widened to double is 0.10000000149...,
    // hence 0.100000001. The text 1e999 lies beyond the range of a double, so a parser that
    // overflows to infinity gets the infinity back.
    const Case cases[] = {
        {0.1, NonFinite::strings, 0, "0.1"},  // shortest text that reads back the same
        {1.0 / 3, NonFinite::null, 0, "0.3333333333333333"},
        {1e21, NonFinite::null_and_overflow, 0, "1e+21"},
        {-0.0, NonFinite::null, 0, "-0"},
        {static_cast<double>(0.1f), NonFinite::null, 9, "0.100000001"},  // capacity --json
        {nan, NonFinite::strings, 0, "\"nan\""},                         // run --json
        {inf, NonFinite::strings, 0, "\"inf\""},
        {-inf, NonFinite::strings, 0, "\"-inf\""},
        {nan, NonFinite::null_and_overflow, 0, "null"},  // export --format json
        {inf, NonFinite::null_and_overflow, 0, "1e999"},
        {-inf, NonFinite::null_and_overflow, 0, "-1e999"},
        {nan, NonFinite::null, 9, "null"},  // capacity --json, the report's charts
        {inf, NonFinite::null, 0, "null"},
        {-inf, NonFinite::null, 0, "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_number(c.v, c.spelling, c.digits), c.out) << c.out;
}

TEST(NumberText, TheTextSpellingOfEveryNumber) {
    using cellsim::number_text;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(number_text(0.1), "0.1");
    EXPECT_EQ(number_text(1.0 / 3, 6), "0.333333");
    // With six significant digits an exponent of 6 no longer fits fixed notation, so 1234567 is
    // rounded and written with an exponent.
    EXPECT_EQ(number_text(1234567.0, 6), "1.23457e+06");
    EXPECT_EQ(number_text(nan), "nan");
    EXPECT_EQ(number_text(-nan, 6), "nan");  // fmt alone writes "-nan"
    EXPECT_EQ(number_text(inf), "inf");
    EXPECT_EQ(number_text(-inf, 6), "-inf");
}

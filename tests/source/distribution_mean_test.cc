// The integer mean the call source reads from a distribution text.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "source/distribution_mean.h"

namespace {

struct MeanCase {
    const char* text;
    int mean;  // with a starting value of -7
    const char* name;
    const char* word;
};

// Reading stops at the first character that is not part of the integer, so 12.5 gives 12. A mean
// of 0 is a real result, as for 0.5, while -7 means that no number was read. Too large a number
// ends at INT_MAX.
const MeanCase mean_cases[] = {
    {"exponential (30)", 30, "exponential", ""},
    {"  exponential   (120)", 120, "exponential", ""},
    {"exponential (12.5)", 12, "exponential", ""},
    {"exponential (0.5)", 0, "exponential", ""},
    {"uniform (4) extra", 4, "uniform", "extra"},
    {"uniform (4)extra", 4, "uniform", "extra"},
    {"exponential(30)", -7, "exponential(30)", ""},  // no blank before "("
    {"exponential (x)", -7, "exponential", ""},      // no digit after "("
    {"constant", -7, "constant", ""},
    {"", -7, "", ""},
    {"normal (30, 5)", 30, "normal", ""},          // stops at the comma
    {"exponential ( 45)", 45, "exponential", ""},  // blanks before the number, as %d
    {"exponential (-3)", -3, "exponential", ""},
    {"exponential (99999999999)", INT_MAX, "exponential", ""},
};

TEST(DistributionMean, Parses) {
    for (const MeanCase& c : mean_cases) {
        // The value is set anew for each case, so a mean left over from the previous text cannot
        // pass for a result.
        int mean = -7;
        char name[64], word[64];
        parse_distribution_mean(c.text, &mean, name, sizeof name, word, sizeof word);
        EXPECT_EQ(mean, c.mean) << '"' << c.text << '"';
        EXPECT_STREQ(name, c.name) << '"' << c.text << '"';
        EXPECT_STREQ(word, c.word) << '"' << c.text << '"';
    }
}

TEST(DistributionMean, LongWordsAreCutToTheBuffer) {
    const std::string text = std::string(100, 'a') + " (5) " + std::string(100, 'b');
    int mean = 0;
    // Eight bytes hold seven characters and the terminating null. The cut must not disturb the
    // parsing: the rest of the long name is skipped, and 5 is still found.
    char name[8], word[8];
    parse_distribution_mean(text.c_str(), &mean, name, sizeof name, word, sizeof word);
    EXPECT_EQ(mean, 5);
    EXPECT_STREQ(name, "aaaaaaa");
    EXPECT_STREQ(word, "bbbbbbb");
}

}  // namespace

// console_format against the C library's printf: the same bytes for every
// line it takes (a table of edge cases, ties of rounding included, and a
// corpus of random doubles), and a refusal (-1) for whatever it leaves to
// the C library.
#include "runtime/console_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// Packs its arguments into the va_list that console_format takes, and passes on its result: the
// byte count, or -1 for a refusal.
int fast(char* buf, size_t cap, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = console_format(buf, cap, format, args);
    va_end(args);
    return n;
}

// console_format's bytes, or "<refused>".
template <class... A>
std::string ours(const char* format, A... a) {
    char buf[1024];
    const int n = fast(buf, sizeof buf, format, a...);
    // The string is built from the returned length, so no terminating NUL is relied on. A length
    // of 0 is a valid empty line, not a refusal.
    return n < 0 ? "<refused>" : std::string(buf, static_cast<size_t>(n));
}

// The first call only measures. For "%d" with 146 it returns 3, so 4 bytes are allocated for the
// digits and the NUL, and pop_back drops the NUL again.
template <class... A>
std::string theirs(const char* format, A... a) {
    const int n = std::snprintf(nullptr, 0, format, a...);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, a...);
    out.pop_back();
    return out;
}

// The arguments are expanded twice, once for each formatter, so they must have no side effects.
#define EXPECT_AS_PRINTF(...) EXPECT_EQ(ours(__VA_ARGS__), theirs(__VA_ARGS__))

}  // namespace

TEST(ConsoleFormat, WritesWhatPrintfWrites) {
    EXPECT_AS_PRINTF("");
    EXPECT_AS_PRINTF("source_init_begin");
    EXPECT_AS_PRINTF("call_remain: %d, nht: %d, next_handover_time: %f", 146, 190, 0.0);
    EXPECT_AS_PRINTF("cell:%d dir:%d (cc:%d cl:%d) -> (nc:%d nl:%d) newcell:%d\n", 11, 5, 3, 2, 3, 3, 15);
    EXPECT_AS_PRINTF("queue=%d,\t pkptr=%0x pkid=%d\n", 4, 0xdeadbeefu, 9);
    for (int v : {INT_MIN, -1, 0, 7, INT_MAX}) {
        EXPECT_AS_PRINTF("%d|%i", v, v);
        EXPECT_AS_PRINTF("%u|%x|%00x", static_cast<unsigned>(v), static_cast<unsigned>(v), static_cast<unsigned>(v));
    }
    EXPECT_AS_PRINTF("%ld %li %lu %lx", LONG_MIN, LONG_MAX, ULONG_MAX, 0xfedcba9876543210ul);
    // 0x141 does not fit an unsigned char and is cut to 0x41, the letter A.
    EXPECT_AS_PRINTF("[%c%c%c]", 'a', 200, 0x141);  // %c takes an unsigned char
    EXPECT_AS_PRINTF("2[%s], str1[%s]", "exponential (1)", "");
    EXPECT_AS_PRINTF("100%% of %d%%", 3);
    // Ties are rounded to even, on the exact binary value.
    for (double v : {1.0 / 128, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-7, 5e-7, 2.0000005, 0.0000015})
        EXPECT_AS_PRINTF("%f %.0f %.1f %.2f %.6f %.f", v, v, v, v, v, v);
    // Negative zero and -1e-300 both print as zeros with a minus sign. The last two literals lie
    // halfway between doubles and are already rounded, to 4503599627370496 and 9007199254740992,
    // before they are formatted.
    for (double v :
         {0.0, -0.0, 1.0, -1.0, 0.1, 123456.7890125, -1e-300, DBL_MIN, 5e-324, 4503599627370496.5, 9007199254740993.0})
        EXPECT_AS_PRINTF("1mean[%f] %.3f %.10f %0.2f", v, v, v, v);
    for (double v : {1e300, DBL_MAX, -DBL_MAX}) EXPECT_AS_PRINTF("[%.20f]", v);  // 330 bytes
    EXPECT_AS_PRINTF("%.17f %.40f", 0.1, 1.0 / 3);
}

TEST(ConsoleFormat, RandomDoublesAsPrintf) {
    // The fixed seed makes a failing value come up again on the next run.
    std::mt19937_64 gen(20261223);
    std::uniform_int_distribution<int> digits(0, 12);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = gen();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Random bits can be NaN, infinite or huge. Those are replaced by their top 53 bits, which
        // a double holds exactly, scaled by 2^-40 down to 2^-79, so the result stays below 2^13 =
        // 8192.
        if (!std::isfinite(v) || std::fabs(v) > 1e30) v = std::ldexp(static_cast<double>(bits >> 11), -40 - (i % 40));
        // The replacement values are never negative, so flipping every odd one brings both signs
        // into the corpus.
        if (i % 2) v = -v;
        const int p = digits(gen);
        const std::string got = ours("%.*f", p, v);  // refused: * is a width or precision from the arguments
        EXPECT_EQ(got, "<refused>");
        char format[16];
        std::snprintf(format, sizeof format, "%%.%df", p);
        ASSERT_EQ(ours(format, v), theirs(format, v)) << format << " " << v;
        ASSERT_EQ(ours("%f", v), theirs("%f", v)) << v;
        ++checked;
    }
    EXPECT_EQ(checked, 20000);
}

TEST(ConsoleFormat, LeavesEverythingElseToTheCLibrary) {
    // A typed variable, since a bare nullptr would not reach the formatter as a const char*. Its
    // address also serves the %p case.
    const char* null_string = nullptr;
    EXPECT_EQ(ours("%5d", 1), "<refused>");
    EXPECT_EQ(ours("%-d", 1), "<refused>");
    EXPECT_EQ(ours("%+d", 1), "<refused>");
    EXPECT_EQ(ours("%05d", 1), "<refused>");
    EXPECT_EQ(ours("%.3d", 1), "<refused>");
    EXPECT_EQ(ours("%e", 1.0), "<refused>");
    EXPECT_EQ(ours("%g", 1.0), "<refused>");
    EXPECT_EQ(ours("%ls", L"w"), "<refused>");
    EXPECT_EQ(ours("%lf", 1.0), "<refused>");
    EXPECT_EQ(ours("%lld", 1LL), "<refused>");
    EXPECT_EQ(ours("%p", &null_string), "<refused>");
    EXPECT_EQ(ours("%s", null_string), "<refused>");
    EXPECT_EQ(ours("%f", HUGE_VAL), "<refused>");
    EXPECT_EQ(ours("%f", -HUGE_VAL), "<refused>");
    EXPECT_EQ(ours("%f", std::nan("")), "<refused>");
    EXPECT_EQ(ours("%.101f", 1.0), "<refused>");
    EXPECT_EQ(ours("trailing %"), "<refused>");
    // A line longer than the buffer, in text or in a number.
    char small[8];
    // Nine characters against eight bytes. The later cases overflow part-way: "1234" fits, then
    // five more characters make nine.
    EXPECT_EQ(fast(small, sizeof small, "123456789"), -1);
    EXPECT_EQ(fast(small, sizeof small, "%f", 1e10), -1);
    EXPECT_EQ(fast(small, sizeof small, "1234%s", "56789"), -1);
    EXPECT_EQ(fast(small, sizeof small, "%d%d", 1234, 56789), -1);
    EXPECT_EQ(fast(small, sizeof small, "%f", DBL_MAX), -1);
    // Exactly eight digits fill the buffer and are accepted, which leaves no room for a NUL, so
    // the next check passes the length explicitly.
    EXPECT_EQ(fast(small, sizeof small, "%d", 12345678), 8);
    EXPECT_EQ(std::string(small, 8), "12345678");
}

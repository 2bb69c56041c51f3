// The shared progress line: when lines are drawn (into a file: whole
// lines at the log pace; on a terminal: in place at the terminal pace)
// and what finish() leaves.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "terminal/progress_line.h"

using cellsim::terminal::ProgressLine;

namespace {

std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    return s;
}

// Two paces that differ, so a test sees which one was used.
constexpr ProgressLine::Options options{{0.5, 0.5}, {1.0, 5.0}, false};

}  // namespace

TEST(ProgressLine, IntoAFileLinesComeAtTheLogPace) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ProgressLine line(true, options, f);
    EXPECT_FALSE(line.terminal());
    line.update(0.9, "a");        // before the first line is due
    line.update(1.0, "b");        // the first
    line.update(5.9, "c");        // 4.9 s later: not yet
    line.update(6.0, "d");        // 5 s later
    line.update(6.1, "e", true);  // forced
    line.update(6.2, "f");        // the forced one counts as the last
    line.finish();                // nothing to clear in a file
    EXPECT_EQ(contents(f), "b\nd\ne\n");
    std::fclose(f);
}

TEST(ProgressLine, DisabledDrawsNothingEvenWhenForced) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ProgressLine line(false, options, f);
    EXPECT_FALSE(line.due(100, true));
    line.update(100, "x", true);
    line.finish();
    EXPECT_EQ(contents(f), "");
    std::fclose(f);
}

TEST(ProgressLine, OnATerminalRedrawsInPlaceAndFinishClearsOrKeeps) {
    for (bool keep : {false, true}) {
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal here";
        std::FILE* out = ::fdopen(slave, "w");
        ASSERT_NE(out, nullptr);
        ProgressLine::Options o = options;
        o.keep_last = keep;
        {
            ProgressLine line(true, o, out);
            EXPECT_TRUE(line.terminal());
            line.update(0.4, "early");  // terminal pace: first after 0.5 s
            line.update(0.5, "one");
            line.update(0.9, "skip");
            line.update(1.0, "two");
            line.finish();
        }
        std::fclose(out);
        std::string got;
        char buf[256];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
        ::close(master);
        // The pty turns "\n" into "\r\n".
        EXPECT_EQ(got, std::string("\rone\033[K\rtwo\033[K") + (keep ? "\r\n" : "\r\033[K")) << keep;
    }
}

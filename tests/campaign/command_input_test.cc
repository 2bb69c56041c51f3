// run_command with a standard input: the input is fed while the output is
// read, so a command that answers as it reads (far more than a pipe holds)
// does not block either side, and one that never reads ends its input
// without taking the caller down with SIGPIPE.
#include <string>

#include <gtest/gtest.h>

#include "campaign/process_pool.h"

namespace {

using cellsim::campaign::JobOutcome;
using cellsim::campaign::run_command;

// 4 MiB of lines, each numbered: far beyond a pipe's 64 KiB buffer.
std::string big_input() {
    std::string s;
    for (int i = 0; s.size() < (4u << 20); ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

TEST(CommandInput, ACommandThatEchoesItsInputGetsAllOfItBack) {
    const std::string in = big_input();
    std::string out, err;
    const JobOutcome o = run_command({"cat"}, &out, &err, &in);
    ASSERT_EQ(o.kind, JobOutcome::Kind::Exited);
    EXPECT_EQ(o.code, 0) << err;
    EXPECT_EQ(out.size(), in.size());
    EXPECT_TRUE(out == in);
}

TEST(CommandInput, ACommandThatReadsNothingEndsItsInputQuietly) {
    const std::string in = big_input();
    std::string out;
    const JobOutcome o = run_command({"sh", "-c", "echo done; exit 3"}, &out, nullptr, &in);
    ASSERT_EQ(o.kind, JobOutcome::Kind::Exited);
    EXPECT_EQ(o.code, 3);  // its own status: the caller was not killed by the broken pipe
    EXPECT_EQ(out, "done\n");
    // The caller still works afterwards, and an empty input is an immediate end of file.
    const std::string none;
    EXPECT_EQ(run_command({"wc", "-c"}, &out, nullptr, &none).code, 0);
    EXPECT_EQ(out.substr(out.find_first_not_of(' ')), "0\n");
}

TEST(CommandInput, WithoutAnInputTheCommandReadsAnEmptyStream) {
    std::string out;
    const JobOutcome o = run_command({"wc", "-c"}, &out);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(out.substr(out.find_first_not_of(' ')), "0\n");
}

}  // namespace

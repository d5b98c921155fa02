// Programs run by argument vector: no shell between, input in, both outputs
// back, the exit status, a missing program, and a time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/ProgramRunner.h"

using platform::RunProgram;

TEST(ProgramRunner, ArgumentsArriveWholeWithoutAShell) {
    const auto r = RunProgram({"printf", "%s|", "a b", "x; echo hacked", "$(id)", "'q'"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a b|x; echo hacked|$(id)|'q'|");
}

TEST(ProgramRunner, InputGoesInAndLargeOutputsComeBack) {
    // More than a pipe holds, both ways at once.
    std::string big;
    for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + "\n";
    const auto r = RunProgram({"sh", "-c", "tee /dev/stderr"}, big);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, big);
    EXPECT_EQ(r.err, big);
}

TEST(ProgramRunner, StatusMissingProgramAndTimeLimit) {
    EXPECT_EQ(RunProgram({"sh", "-c", "echo no >&2; exit 3"}).status, 3);
    EXPECT_EQ(RunProgram({"sh", "-c", "echo no >&2; exit 3"}).err, "no\n");
    EXPECT_EQ(RunProgram({"brennick-no-such-program"}).status, -1);
    // A program that stops reading its input early costs nothing here.
    EXPECT_EQ(RunProgram({"true"}, std::string(1 << 20, 'x')).status, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProgram({"sleep", "20"}, std::string(), 200).status, -2);
    EXPECT_EQ(RunProgram({"sh", "-c", "exec >&- 2>&-; sleep 20"}, std::string(), 200).status, -2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

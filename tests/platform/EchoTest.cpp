// NPlatform::EchoLine shows its line on standard output whatever the host
// wrote before (narrow, wide or C stdio output) and leaves the streams
// usable; NPlatform::PathFromWide gives the UTF-8 path.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/Console.h"
#include "platform/WidePath.h"
#include "tests/platform/TestText.h"
#include "tests/support/ProcessRunner.h"

using NTestText::Hex;
using NTestText::Units;
using NTestText::Wide;

namespace {

// The helper's echo text, "Grüße € 𝄞", as UTF-8.
const std::string kEchoUtf8 =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC \xF0\x9D\x84\x9E";

// Each case needs a process of its own, because the first output fixes whether C stdout is byte or
// wide oriented for the rest of that process. The empty line before "end" in two of the expected
// texts comes from the helper's EchoLine(L"").
TEST(EchoLine, ShowsOnStandardOutputWhateverWasWrittenBefore) {
    const struct {
        const char* job;
        std::string expected;
    } cases[] = {
        {"echo-after-narrow", "narrow before\n" + kEchoUtf8 + "\nnarrow after\n\nend\n"},
        {"echo-after-wide", "wide before\n" + kEchoUtf8 + "\nwide after\n\nend\n"},
        {"echo-after-stdio", "stdio before\n" + kEchoUtf8 + "\nstdio after\n"},
    };
    for (const auto& c : cases) {
        const NTestEnvironment::VRunResult result = NTestEnvironment::TryRun({LUMIVAR_PLATFORM_HELPER, c.job});
        ASSERT_TRUE(result.mStarted) << c.job;
        EXPECT_EQ(result.mOut, c.expected) << c.job;
        // WEXITSTATUS has a meaning only after a normal exit. The helper returns 3 when std::cout
        // or std::wcout is no longer good, and 4 when flushing stdout fails.
        ASSERT_TRUE(WIFEXITED(result.mWaitStatus)) << c.job;
        EXPECT_EQ(WEXITSTATUS(result.mWaitStatus), 0) << c.job << ": a standard stream was left failed";
    }
}

// Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. The helper
// echoes twice and exits with 0 only if it outlives both.
TEST(EchoLine, ClosedStandardOutputDoesNotEndTheProcess) {
    NTestEnvironment::VRunOptions unread;
    unread.mStdoutUnread = true;
    const NTestEnvironment::VRunResult result =
        NTestEnvironment::TryRun({LUMIVAR_PLATFORM_HELPER, "echo-broken-pipe"}, unread);
    ASSERT_TRUE(result.mStarted);
    ASSERT_FALSE(WIFSIGNALED(result.mWaitStatus)) << "ended by signal " << WTERMSIG(result.mWaitStatus);
    ASSERT_TRUE(WIFEXITED(result.mWaitStatus));
    EXPECT_EQ(WEXITSTATUS(result.mWaitStatus), 0);
}

// In this process, whose standard output the test framework has used
// narrowly: standard output goes into a pipe for the duration.
TEST(EchoLine, InThisProcessKeepsTheOrderOfBufferedOutput) {
    // Text written earlier by the test framework has to leave both buffers now, or it would land
    // in the pipe and in the compared output.
    std::fflush(stdout);
    std::cout.flush();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);

    std::cout << "buffered ";  // not yet flushed when the echo comes
    // Neither piece ends in a line break, so EchoLine has to bring both out ahead of its own text
    // for the expected order to hold.
    std::printf("stdio ");
    const std::wstring text = Wide(u"Grüße € 𝄞");
    NPlatform::EchoLine(text.c_str());
    NPlatform::EchoLine(nullptr);  // nothing at all
    // A high surrogate without its low half, between A and B: it must come out as U+FFFD and must
    // not swallow the B.
    const std::wstring unpaired = Units({0x41, 0xD800, 0x42});
    NPlatform::EchoLine(unpaired.c_str());
    std::cout << "after" << std::endl;
    const bool coutGood = std::cout.good();

    // What stdio still holds must reach the pipe before descriptor 1 points back to the real
    // output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::string output;
    char buffer[1024];
    ssize_t n = 0;
    // The read gives 0 at the end only because no write end is left: fds[1] was closed and the
    // dup2 above replaced the copy on descriptor 1.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);

    // The null line adds nothing, not even a line break. The literal is split before "B" because B
    // is a hex digit and would otherwise be taken into the escape \xBD.
    EXPECT_EQ(output, "buffered stdio " + kEchoUtf8 +
                          "\nA\xEF\xBF\xBD"
                          "B\nafter\n");
    EXPECT_TRUE(coutGood);
    EXPECT_TRUE(std::wcout.good());
}

// U+1D11E has to come out as the one four-byte sequence F0 9D 84 9E, not as two encoded
// surrogates. A lone 0xDC00 becomes EF BF BD, while the characters on both sides of it stay.
TEST(PathFromWide, GivesTheUtf8Path) {
    const struct {
        const char* name;
        std::wstring wide;
        std::string expected;
    } cases[] = {
        {"empty", L"", ""},
        {"ASCII with blank", L"/tmp/a b/tempDotFile.tmp", "/tmp/a b/tempDotFile.tmp"},
        {"non-ASCII", Wide(u"/tmp/Grüße €"),
         "/tmp/Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        {"surrogate pair", Wide(u"/tmp/𝄞"), "/tmp/\xF0\x9D\x84\x9E"},
        {"unpaired surrogate", Units({0x2F, 0xDC00, 0x61}),
         "/\xEF\xBF\xBD"
         "a"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = NPlatform::PathFromWide(c.wide);
        EXPECT_EQ(Hex(path.native()), Hex(c.expected)) << c.name;
    }
}

}  // namespace

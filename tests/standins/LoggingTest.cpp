// The logging library stand-in: the sink installed at initialisation gets
// every entry unchanged, nothing happens while logging is not initialised,
// and the default sink writes one UTF-8 line per entry to standard error.
#include "standins/logging/Logging.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The line end the platform writes after each entry.
#if defined(_WIN32)
#define kEnd "\r\n"
#else
// Text-mode output on Windows turns each newline into a carriage return and a newline, so the
// expected text has to differ there.
#define kEnd "\n"
#endif

// The installed sink is state of the whole process, so each test starts and ends with logging shut
// down. The shutdown in TearDown also matters for lifetime: sinks made by Capture hold a pointer
// to the fixture, and must not be called once it is destroyed.
class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override { Logging::Shutdown(); }
    void TearDown() override { Logging::Shutdown(); }

    Logging::VSink Capture() {
        return [this](const Logging::VEntry& entry) { mEntries.push_back(entry); };
    }

    std::vector<Logging::VEntry> mEntries;
};

TEST_F(LoggingTest, NothingHappensBeforeInitialisation) {
    EXPECT_FALSE(Logging::LoggingIsInitialized());
    Logging::Log("file.cpp", 1, 1, Logging::Error, L"dropped");
    // The sink goes in only after the entry was logged, so an implementation that queued early
    // entries would deliver it here.
    Logging::Initialize(Capture());
    EXPECT_TRUE(mEntries.empty()) << "an entry logged before was kept";
}

TEST_F(LoggingTest, SinkReceivesEveryEntryUnchanged) {
    Logging::Initialize(Capture());
    EXPECT_TRUE(Logging::LoggingIsInitialized());
    const std::wstring text = L"The path was not found!\n";
    Logging::Log("visualizer/CommandExecution.cpp", 123, 1, Logging::Error, text.c_str());
    // The code is 2^32 - 1, the largest value a 32-bit unsigned long holds, so a narrowing or
    // signed conversion on the way would show.
    Logging::Log("b.cpp", 0, 4294967295ul, Logging::Debug, L"");
    // Null pointers for file and text must arrive as empty strings, not be dropped or
    // dereferenced.
    Logging::Log(nullptr, 7, 2, Logging::Warning, nullptr);
    ASSERT_EQ(mEntries.size(), 3u);
    EXPECT_EQ(mEntries[0].file, "visualizer/CommandExecution.cpp");
    EXPECT_EQ(mEntries[0].line, 123u);
    EXPECT_EQ(mEntries[0].code, 1u);
    EXPECT_EQ(mEntries[0].level, Logging::Error);
    EXPECT_EQ(mEntries[0].text, text);
    EXPECT_EQ(mEntries[1].code, 4294967295ul);
    EXPECT_EQ(mEntries[1].level, Logging::Debug);
    EXPECT_EQ(mEntries[2].file, "");
    EXPECT_EQ(mEntries[2].text, L"");
}

TEST_F(LoggingTest, SecondInitialisationReplacesTheSink) {
    std::vector<std::wstring> first;
    Logging::Initialize([&](const Logging::VEntry& entry) { first.push_back(entry.text); });
    Logging::Log("a.cpp", 1, 0, Logging::Info, L"one");
    Logging::Initialize(Capture());
    Logging::Log("a.cpp", 2, 0, Logging::Info, L"two");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], L"one");
    ASSERT_EQ(mEntries.size(), 1u);
    EXPECT_EQ(mEntries[0].text, L"two");
}

TEST_F(LoggingTest, ShutdownDropsEntriesUntilTheNextInitialisation) {
    Logging::Initialize(Capture());
    Logging::Shutdown();
    EXPECT_FALSE(Logging::LoggingIsInitialized());
    Logging::Log("a.cpp", 1, 0, Logging::Error, L"dropped");
    EXPECT_TRUE(mEntries.empty());
    Logging::Shutdown();  // a second shutdown is harmless
    Logging::Initialize(Capture());
    Logging::Log("a.cpp", 2, 0, Logging::Error, L"kept");
    ASSERT_EQ(mEntries.size(), 1u);
    EXPECT_EQ(mEntries[0].text, L"kept");
}

TEST_F(LoggingTest, SinkMayLogAndShutDownWithoutDeadlock) {
    int depth = 0;
    // The outer entry raises depth to 1 and logs again from inside the sink; the nested call
    // raises it to 2 and only records, which ends the recursion. Shutdown then runs while the sink
    // is still executing. A logger that held a non-recursive lock during the sink call would hang
    // here.
    Logging::Initialize([&](const Logging::VEntry& entry) {
        mEntries.push_back(entry);
        if (++depth == 1) {
            Logging::Log("inner.cpp", 2, 0, Logging::Info, L"inner");
            Logging::Shutdown();
        }
    });
    Logging::Log("outer.cpp", 1, 0, Logging::Info, L"outer");
    ASSERT_EQ(mEntries.size(), 2u);
    EXPECT_EQ(mEntries[1].text, L"inner");
    EXPECT_FALSE(Logging::LoggingIsInitialized());
}

// Runs `body` with standard error going into a file and gives what was
// written there.
template <typename Body>
std::string CaptureStandardError(Body body) {
    // mkstemp replaces the X characters in place, so this must be a writable array.
    char path[] = "/tmp/lumivar-logging-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        ADD_FAILURE() << "mkstemp";
        return {};
    }
    // Text still buffered from before must reach the real standard error, not the file.
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    body();
    // Flushing before the descriptor is restored keeps the tail of the body's output in the file.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file offset with fd, so the offset stands after the
    // last written byte and has to go back to 0 before reading.
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[1024];
    ssize_t n = 0;
    // Both end of file (0) and an error (-1) end the loop. The count is passed to append because
    // the buffer has no terminating null.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ::unlink(path);
    return text;
}

TEST_F(LoggingTest, DefaultSinkWritesOneUtf8LinePerEntry) {
    const std::string written = CaptureStandardError([] {
        Logging::Initialize();
        EXPECT_TRUE(Logging::LoggingIsInitialized());
        Logging::Log("Render.cpp", 42, 1, Logging::Error, L"Gr\u00FC\u00DFe \u20AC\n");
        Logging::Log("a.cpp", 7, 2, Logging::Warning, L"no line end");
        Logging::Log("b.cpp", 8, 3, Logging::Info, L"");
        Logging::Log("c.cpp", 9, 4, Logging::Debug, L"two\nlines\n");
        Logging::Log("d.cpp", 10, 5, static_cast<Logging::VLevel>(7), L"odd level");
    });
    // One trailing newline in an entry is absorbed by the sink's own line end, so the first two
    // entries both end in a single one, while the newline inside "two\nlines" stays. A level
    // without a name is written as its number. The literal is split after \x9F because a hex
    // escape would otherwise take the following "e" as another digit.
    EXPECT_EQ(written,
              "Render.cpp:42: error 1: Gr\xC3\xBC\xC3\x9F"
              "e \xE2\x82\xAC" kEnd "a.cpp:7: warning 2: no line end" kEnd "b.cpp:8: info 3: " kEnd
              "c.cpp:9: debug 4: two\nlines" kEnd "d.cpp:10: level 7 5: odd level" kEnd);
}

// In a fresh process whose standard error was first used for wide output,
// where narrow stdio output would be lost.
TEST(LoggingDeathTest, DefaultSinkWritesAfterWideOutput) {
    // The threadsafe style runs the test binary again for the child, so output from earlier tests
    // cannot have set the orientation of its standard error.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::wcerr << L"wide first" << std::endl;
            Logging::Initialize();
            Logging::Log("x.cpp", 3, 5, Logging::Warning, L"after wide \u20AC");
            std::exit(std::wcerr.good() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "x\\.cpp:3: warning 5: after wide \xE2\x82\xAC");
}

}  // namespace

// Running command lines through the interpreter while the thread's messages
// keep being dispatched behind a disabled foreground window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/LogCapture.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"
#include "tests/support/TestWindows.h"
#include "tests/support/Text.h"
#include "tests/visualizer/WalkFixture.h"

using NTestEnvironment::VLogCapture;
using NTestEnvironment::VScopedEnv;
using NTestEnvironment::VScratchDir;
using NTestEnvironment::Wide;

namespace {

// What the missing-interpreter entry must tell the user: the variable to set
// and what to point it at, on this system; Windows hosts' logs take the text
// with one line end, as it always was.
#if defined(_WIN32)
const std::wstring kMissingInterpreter =
    L"The path to the windows commandline interpreter (cmd.exe) was not found!"
    L" To solve this problem, please add the environment variable 'ComSpec'"
    L" to your windows environment variables and set as its value, the path to cmd.exe.\n";
#else
const std::wstring kMissingInterpreter =
    L"The command interpreter was not found: the environment variable ComSpec is not set."
    L" Set ComSpec to the path of lumivar-cmd, the interpreter installed with the component"
    L" (PREFIX/bin/lumivar-cmd).";
#endif

struct VCommandFixture : VWalkFixture {
    VScratchDir scratch{"command"};
    VScopedEnv comSpec{"ComSpec", NTestEnvironment::InterpreterPath()};
    VLumivarImpl& lumivar = For(doc.AddGroup(L"G", {L"A"}));

    std::filesystem::path Marker() const { return scratch.Path() / "marker"; }
    std::wstring TouchMarker() const { return NTestEnvironment::TouchCommand(Marker()); }
};

// A window that records what it was sent.
struct VRecordingWindow {
    std::vector<UINT> messages;
    std::vector<bool> enabledWhenDispatched;
    bool destroyOnMessage = false;
    HWND handle = NTestWindows::MakeWindow([this](HWND window, UINT message, WPARAM, LPARAM) -> LRESULT {
        messages.push_back(message);
        enabledWhenDispatched.push_back(IsWindowEnabled(window) != FALSE);
        if (destroyOnMessage) {
            NTestWindows::Destroy(window);
        }
        return 0;
    });
    ~VRecordingWindow() {
        if (IsWindow(handle)) {
            NTestWindows::Destroy(handle);
        }
    }
};

// Makes the window the foreground window, or skips the test where the system
// will not.
#define ForegroundOrSkip(handle)                                                             \
    if (!NTestWindows::MakeForeground(handle)) {                                             \
        GTEST_SKIP() << "this system will not make the test's window the foreground window"; \
    }

// Posts a message to the window from another thread shortly after starting,
// well within the two seconds the command of the tests that use it runs.
class VLatePoster {
public:
    VLatePoster(HWND window, UINT message)
        : mThread([window, message] {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              NTestWindows::Post(window, message, 0, 0);
          }) {}
    ~VLatePoster() { mThread.join(); }
    VLatePoster(const VLatePoster&) = delete;
    VLatePoster& operator=(const VLatePoster&) = delete;

private:
    std::thread mThread;
};

TEST(CommandExecution, RunsTheCommandThroughTheInterpreter) {
    VCommandFixture fixture;
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(fixture.TouchMarker().c_str()));
    EXPECT_TRUE(std::filesystem::exists(fixture.Marker()));
}

TEST(CommandExecution, EchoesEveryCommandFirst) {
    VCommandFixture fixture;
    const std::wstring tool = NTestEnvironment::TrueCommand();
    const std::wstring command = tool + L" \u00fcber \u20ac";
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(command.c_str()));
    EXPECT_FALSE(fixture.lumivar.ExecuteCommand(L""));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The capture reads back in text mode: a Windows line end is one "\n".
    EXPECT_EQ(out, NTestEnvironment::Utf8(tool) +
                       " \xC3\xBC"
                       "ber \xE2\x82\xAC\n\n");
}

TEST(CommandExecution, MissingInterpreterIsLoggedAtEveryCall) {
    VCommandFixture fixture;
    VScopedEnv noComSpec("ComSpec", std::nullopt);
    VLogCapture log;
    VRecordingWindow window;
    ForegroundOrSkip(window.handle);

    EXPECT_FALSE(fixture.lumivar.ExecuteCommand(fixture.TouchMarker().c_str()));
    EXPECT_FALSE(fixture.lumivar.ExecuteCommand(L""));
    ASSERT_EQ(log.Entries().size(), 2u);
    for (const Logging::VEntry& entry : log.Entries()) {
        EXPECT_EQ(entry.text, kMissingInterpreter);
        EXPECT_EQ(entry.code, 1u);
        EXPECT_EQ(entry.level, static_cast<Logging::VLevel>(0));
        EXPECT_NE(entry.file.find("CommandExecution"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(fixture.Marker()));
    EXPECT_TRUE(IsWindowEnabled(window.handle));

    // Looked up anew: once set again, commands run.
    VScopedEnv again("ComSpec", NTestEnvironment::InterpreterPath());
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(fixture.TouchMarker().c_str()));
    EXPECT_EQ(log.Entries().size(), 2u);
    NTestWindows::MakeForeground(nullptr);
}

// The longest command fits, also one that begins with a quote (a quoted tool
// path), which gets a pair of quotes more around it.
TEST(CommandExecution, CommandLengthLimit) {
    struct VCase {
        std::size_t length;
        bool quoted;
        bool runs;
    };
    const std::filesystem::path dot = NTestEnvironment::FindOnPath("dot");
    for (const VCase& c : {VCase{4092, false, true}, VCase{4093, false, false}, VCase{100000, false, false},
                           VCase{4092, true, true}, VCase{4093, true, false}}) {
        SCOPED_TRACE(std::to_string(c.length) + (c.quoted ? " quoted" : ""));
        VCommandFixture fixture;
        std::wstring command;
        if (c.quoted) {
            if (dot.empty()) {
                continue;  // the quoted program is the layout tool
            }
            const std::filesystem::path input = fixture.scratch.AddFile("in.dot", "digraph { a }\n");
            command = L"\"" + dot.wstring() + L"\" -Tdot -o\"" + fixture.Marker().wstring() + L"\" \"" +
                      input.wstring() + L"\"";
        } else {
            command = fixture.TouchMarker();
        }
        command.resize(c.length, L' ');
        EXPECT_EQ(fixture.lumivar.ExecuteCommand(command.c_str()), c.runs);
        EXPECT_EQ(std::filesystem::exists(fixture.Marker()), c.runs);
    }
}

// A command that fails and one ended by the time limit are logged with the
// status, the command line and the command's own error lines, on either
// system (the process tree behind it is a job object on Windows).
TEST(CommandExecution, FailuresAndTheTimeLimitAreLogged) {
    VCommandFixture fixture;
    {
        VLogCapture log;
        const std::wstring command = NTestEnvironment::FailCommand(3, "tool broken");
        EXPECT_TRUE(fixture.lumivar.ExecuteCommand(command.c_str()));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_THAT(log.Entries()[0].text, ::testing::HasSubstr(L"exit status 3: " + command));
        EXPECT_THAT(log.Entries()[0].text, ::testing::HasSubstr(L"\ntool broken"));
    }
    {
        VScopedEnv limit("LUMIVAR_COMMAND_TIMEOUT", std::string("1"));
        VLogCapture log;
        const std::wstring command = NTestEnvironment::SleepCommand(600);
        EXPECT_TRUE(fixture.lumivar.ExecuteCommand(command.c_str()));
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_THAT(log.Entries()[0].text, ::testing::HasSubstr(L"time limit of 1 seconds"));
        EXPECT_THAT(log.Entries()[0].text, ::testing::HasSubstr(command));
    }
}

TEST(CommandExecution, MissingProgramStillCountsAsRun) {
    VCommandFixture fixture;
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(L"no-such-program-anywhere --flag"));
}

// Nothing of the command runs, and that is logged as a failed command with
// the system's reason (ENOENT and ERROR_FILE_NOT_FOUND are both 2), so that
// a rendering whose interpreter never started is not taken for one whose
// tool ran and wrote nothing.
TEST(CommandExecution, InterpreterThatCannotStartGivesFalseIsLoggedAndReenablesTheWindow) {
    VCommandFixture fixture;
    const std::string interpreter = (fixture.scratch.Path() / "no-interpreter").string();
    VScopedEnv badComSpec("ComSpec", interpreter);
    VLogCapture log;
    VRecordingWindow window;
    ForegroundOrSkip(window.handle);
    const std::wstring command = fixture.TouchMarker();
    EXPECT_FALSE(fixture.lumivar.ExecuteCommand(command.c_str()));
    EXPECT_TRUE(IsWindowEnabled(window.handle));
    EXPECT_FALSE(std::filesystem::exists(fixture.Marker()));
    EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, {L"could not be started (system error 2): ", command,
                                                       Wide(interpreter)}));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, 2u);
    EXPECT_EQ(log.Entries()[0].level, Logging::Error);
    NTestWindows::MakeForeground(nullptr);
}

TEST(CommandExecution, MessagesAreDispatchedDuringTheWaitBehindADisabledWindow) {
    VCommandFixture fixture;
    VRecordingWindow window;
    ForegroundOrSkip(window.handle);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    SetCursor(arrow);
    {
        VLatePoster poster(window.handle, WM_USER + 7);
        EXPECT_TRUE(fixture.lumivar.ExecuteCommand(NTestEnvironment::SleepCommand(2).c_str()));
    }
    ASSERT_EQ(window.messages, std::vector<UINT>{WM_USER + 7});
    EXPECT_EQ(window.enabledWhenDispatched, std::vector<bool>{false});
    EXPECT_TRUE(IsWindowEnabled(window.handle));
    EXPECT_EQ(NTestWindows::CurrentCursor(), LoadCursorW(nullptr, IDC_WAIT));
    NTestWindows::MakeForeground(nullptr);
}

TEST(CommandExecution, DisabledWindowStaysDisabled) {
    VCommandFixture fixture;
    VRecordingWindow window;
    EnableWindow(window.handle, FALSE);
    ForegroundOrSkip(window.handle);
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(NTestEnvironment::TrueCommand().c_str()));
    EXPECT_FALSE(IsWindowEnabled(window.handle));
    NTestWindows::MakeForeground(nullptr);
}

TEST(CommandExecution, WindowDestroyedDuringTheWaitIsNotTouched) {
    VCommandFixture fixture;
    VRecordingWindow window;
    window.destroyOnMessage = true;
    ForegroundOrSkip(window.handle);
    const std::optional<unsigned long> callsBefore = NTestWindows::EnableCallsOnNoWindow();
    {
        VLatePoster poster(window.handle, WM_USER);
        EXPECT_TRUE(fixture.lumivar.ExecuteCommand(NTestEnvironment::SleepCommand(2).c_str()));
    }
    EXPECT_EQ(window.messages.size(), 1u);
    EXPECT_FALSE(IsWindow(window.handle));
    // Its handle was not passed to EnableWindow again: on Windows it may name
    // another window by then.
    const std::optional<unsigned long> callsAfter = NTestWindows::EnableCallsOnNoWindow();
    if (callsBefore && callsAfter) {
        EXPECT_EQ(*callsAfter, *callsBefore);
    }
}

}  // namespace

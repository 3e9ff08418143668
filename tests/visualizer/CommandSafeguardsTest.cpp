// Commands that hang, fail or are killed: the time limit, the end of the whole
// process tree, the failure entry with status and error lines, and what the
// command gets instead of the host's standard streams. Time limits only bound
// the hangs here; nothing is timed.
#if !defined(_WIN32)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/Text.h"
#include "tests/visualizer/WalkFixture.h"

using NTestEnvironment::AllEnd;
using NTestEnvironment::VLogCapture;
using NTestEnvironment::VScopedEnv;
using NTestEnvironment::Wide;
using ::testing::HasSubstr;

namespace {

struct VSafeguardFixture : VWalkFixture {
    NTestEnvironment::VScratchDir scratch{"safeguard"};
    VScopedEnv comSpec{"ComSpec", NTestEnvironment::InterpreterPath()};
    VScopedEnv timeLimit{"LUMIVAR_COMMAND_TIMEOUT", std::nullopt};
    VLumivarImpl& lumivar = For(doc.AddGroup(L"G", {L"A"}));

    // An executable shell script in the scratch directory.
    std::string Script(const std::string& name, const std::string& body) const {
        const std::filesystem::path path = scratch.Path() / name;
        NTestEnvironment::WriteFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    std::string File(const std::string& name) const { return (scratch.Path() / name).string(); }
    bool Run(const std::string& command) { return lumivar.ExecuteCommand(Wide(command).c_str()); }
};

// A command that never ends, with a child of its own; both write their
// process ids into `pidFile`.
const char* const kHang = "echo $$ > \"$1\"\nsleep 1000 &\necho $! >> \"$1\"\nwait\n";

TEST(CommandSafeguards, HungCommandEndsWithItsWholeTreeAtTheTimeLimit) {
    VSafeguardFixture fixture;
    fixture.timeLimit.Set("1");
    const std::string command = fixture.Script("hang.sh", kHang) + " " + fixture.File("pids");
    VLogCapture log;
    EXPECT_TRUE(fixture.Run(command));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, Logging::Error);
    EXPECT_EQ(log.Entries()[0].code, 2u);
    EXPECT_THAT(log.Entries()[0].text, HasSubstr(L"time limit of 1 seconds"));
    EXPECT_THAT(log.Entries()[0].text, HasSubstr(Wide(command)));
    const std::vector<pid_t> pids = NTestEnvironment::ReadPids(fixture.File("pids"));
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(AllEnd(pids));
}

// What a command that ended by itself leaves running in the background is
// left running, as the interpreter leaves it; only the time limit (above)
// and the host's end end the whole tree.
TEST(CommandSafeguards, WhatACommandLeavesBehindIsLeftRunning) {
    VSafeguardFixture fixture;
    const std::string command =
        fixture.Script("detach.sh", "sleep 1000 &\necho $! > \"$1\"\n") + " " + fixture.File("pids");
    VLogCapture log;
    EXPECT_TRUE(fixture.Run(command));
    EXPECT_TRUE(log.Entries().empty());
    const std::vector<pid_t> pids = NTestEnvironment::ReadPids(fixture.File("pids"));
    ASSERT_EQ(pids.size(), 1u);
    // Long enough for a group's end to have reached it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(NTestEnvironment::IsRunning(pids[0]));
    ::kill(pids[0], SIGKILL);
    EXPECT_TRUE(AllEnd(pids));
}

// The variable is read at every command; what is not a positive number of
// seconds sets no limit.
TEST(CommandSafeguards, TimeLimitValues) {
    struct VCase {
        std::string value;
        const char* command;
        bool endedByTheLimit;
    };
    for (const VCase& c :
         {VCase{"0.5", "sleep 1000", true}, VCase{"0", "sleep 1", false}, VCase{"", "sleep 1", false},
          VCase{"soon", "sleep 1", false}, VCase{"-3", "sleep 1", false}, VCase{"1e3", "sleep 1", false}}) {
        SCOPED_TRACE(c.value);
        VSafeguardFixture fixture;
        fixture.timeLimit.Set(c.value);
        VLogCapture log;
        EXPECT_TRUE(fixture.Run(c.command));
        EXPECT_EQ(log.Entries().size(), c.endedByTheLimit ? 1u : 0u);
    }
}

// A non-zero status, a program that is missing, a command ended by a signal:
// one entry with the status, the command line and the command's last lines on
// standard error. Success logs nothing.
TEST(CommandSafeguards, FailuresAreLoggedWithStatusCommandAndErrorLines) {
    struct VCase {
        const char* command;
        std::vector<std::wstring> parts;  // empty: no entry
    };
    const std::vector<VCase> cases = {
        {"true", {}},
        {"sh -c \"echo first >&2; echo Format: pngx not recognized >&2; exit 3\"",
         {L"failed with exit status 3: sh -c", L"\nfirst\nFormat: pngx not recognized\n"}},
        // The interpreter gives 128 plus the signal for a program a signal ended.
        {"sh -c \"kill -9 $$\"", {L"failed with exit status 137"}},
        {"no-such-program-anywhere", {L"exit status 127", L"lumivar-cmd: no-such-program-anywhere: command not found"}},
        // Only the last ten lines are kept, and a flood does not block.
        {"sh -c \"seq 1 100000 >&2; exit 1\"", {L"\n99991\n", L"\n100000\n"}},
    };
    for (const VCase& c : cases) {
        SCOPED_TRACE(c.command);
        VSafeguardFixture fixture;
        VLogCapture log;
        EXPECT_TRUE(fixture.Run(c.command));
        EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, c.parts));
        for (const Logging::VEntry& entry : log.Entries()) {
            EXPECT_THAT(entry.text, ::testing::Not(HasSubstr(L"\n99990\n")));
        }
    }
}

TEST(CommandSafeguards, InterpreterEndedBySignalIsLogged) {
    VSafeguardFixture fixture;
    VScopedEnv killedInterpreter("ComSpec", fixture.Script("killed.sh", "kill -9 $$\n"));
    VLogCapture log;
    EXPECT_TRUE(fixture.Run("true"));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_THAT(log.Entries()[0].text, HasSubstr(L"ended by signal 9: true"));
}

// Standard input and output are the null device, never the host's; standard
// error is captured and shown only for a failure.
TEST(CommandSafeguards, CommandsGetTheNullDeviceAndNoneOfTheHostsStreams) {
    VSafeguardFixture fixture;
    VLogCapture log;
    const std::string command = fixture.Script("streams.sh",
                                               "in=$(readlink /proc/$$/fd/0)\nout=$(readlink /proc/$$/fd/1)\n"
                                               "echo \"$in\" > \"$1\"\necho \"$out\" > \"$2\"\n"
                                               "echo to-output\necho to-error >&2\n") +
                                " " + fixture.File("in") + " " + fixture.File("out");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(fixture.Run(command));
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, command + "\n");  // the echo of the command line alone
    EXPECT_EQ(err, "");
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(NTestEnvironment::ReadFile(fixture.File("in")), "/dev/null\n");
    EXPECT_EQ(NTestEnvironment::ReadFile(fixture.File("out")), "/dev/null\n");
}

// The interpreter (the script's parent) leads a process group of its own
// and blocks no signal, although the host's thread does.
TEST(CommandSafeguards, TheInterpreterLeadsAGroupOfItsOwnWithNoSignalBlocked) {
    VSafeguardFixture fixture;
    const std::string command =
        fixture.Script("state.sh",
                       "cut -d' ' -f1,5 /proc/$PPID/stat > \"$1\"\ngrep SigBlk /proc/$PPID/status >> \"$1\"\n") +
        " " + fixture.File("state");
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    VLogCapture log;
    const bool ran = fixture.Run(command);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(log.Entries().empty());
    std::istringstream state(NTestEnvironment::ReadFile(fixture.File("state")));
    pid_t interpreter = 0;
    pid_t group = 0;
    std::string blockedKey;
    std::string blocked;
    state >> interpreter >> group >> blockedKey >> blocked;
    EXPECT_NE(interpreter, 0);
    EXPECT_EQ(group, interpreter);
    EXPECT_EQ(blockedKey, "SigBlk:");
    EXPECT_EQ(blocked, "0000000000000000");
}

// An interpreter that passes the checks before the start but whose exec
// fails (no format the system runs, a script whose interpreter is missing)
// makes the run fail as one that is missing does, is logged with the exec's
// own error, and leaves no child.
TEST(CommandSafeguards, InterpreterWhoseExecFailsIsNotRun) {
    VSafeguardFixture fixture;
    struct VCase {
        const char* body;
        int error;
    };
    for (const VCase& c :
         {VCase{"\x01\x02 no executable format\n", ENOEXEC}, VCase{"#!/nonexistent/interpreter\n", ENOENT}}) {
        SCOPED_TRACE(c.body);
        const std::filesystem::path interpreter = fixture.scratch.Path() / "interpreter";
        NTestEnvironment::WriteFile(interpreter, c.body);
        ::chmod(interpreter.c_str(), 0755);
        VScopedEnv badInterpreter("ComSpec", interpreter.string());
        VLogCapture log;
        EXPECT_FALSE(fixture.Run("true"));
        EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, {L"could not be started (system error " +
                                                           std::to_wstring(c.error) + L"): true"}));
        EXPECT_EQ(NTestEnvironment::UnreapedChild(), 0) << "a child left unreaped";
    }
}

}  // namespace

#else  // _WIN32

// The Windows side, through cmd.exe: the failure entry with status and error
// lines, and the time limit ending the job object's whole tree. The Linux
// cases drive shell scripts, process groups, signals and /proc.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"
#include "tests/visualizer/WalkFixture.h"

using NTestEnvironment::VLogCapture;
using NTestEnvironment::VScopedEnv;
using ::testing::HasSubstr;

namespace {

struct VSafeguardFixture : VWalkFixture {
    VScopedEnv comSpec{"ComSpec", NTestEnvironment::InterpreterPath()};
    VScopedEnv timeLimit{"LUMIVAR_COMMAND_TIMEOUT", std::nullopt};
    VLumivarImpl& lumivar = For(doc.AddGroup(L"G", {L"A"}));
};

TEST(CommandSafeguards, FailuresAreLoggedWithStatusCommandAndErrorLines) {
    struct VCase {
        const wchar_t* command;
        std::vector<std::wstring> parts;  // empty: no entry
    };
    const std::vector<VCase> cases = {
        {L"rem", {}},
        {L"echo first>&2& echo Format: pngx not recognized>&2& exit 3",
         {L"failed with exit status 3: echo first", L"\nfirst\nFormat: pngx not recognized\n"}},
        {L"no-such-program-anywhere", {L"exit status 9009"}},
    };
    for (const VCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.command)));
        VSafeguardFixture fixture;
        VLogCapture log;
        EXPECT_TRUE(fixture.lumivar.ExecuteCommand(c.command));
        EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, c.parts));
    }
}

TEST(CommandSafeguards, HungCommandEndsAtTheTimeLimit) {
    VSafeguardFixture fixture;
    fixture.timeLimit.Set("1");
    VLogCapture log;
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(NTestEnvironment::SleepCommand(1000).c_str()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, 2u);
    EXPECT_THAT(log.Entries()[0].text, HasSubstr(L"time limit of 1 seconds"));
}

// The command starts a second interpreter of its own that marks its start at
// once and would mark its survival three seconds later; the time limit ends
// it together with the command.
TEST(CommandSafeguards, HungCommandEndsWithItsWholeTreeAtTheTimeLimit) {
    VSafeguardFixture fixture;
    NTestEnvironment::VScratchDir scratch("safeguard");
    const std::filesystem::path started = scratch.Path() / "started";
    const std::filesystem::path survived = scratch.Path() / "survived";
    fixture.timeLimit.Set("1");
    const std::wstring command = L"start \"\" /b cmd /c \"type nul > " + started.wstring() + L" & " +
                                 NTestEnvironment::SleepCommand(3) + L" & type nul > " + survived.wstring() + L"\" & " +
                                 NTestEnvironment::SleepCommand(1000);
    VLogCapture log;
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(command.c_str()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_THAT(log.Entries()[0].text, HasSubstr(L"time limit of 1 seconds"));
    // Past the moment the child would mark its survival, with room to spare.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_TRUE(std::filesystem::exists(started)) << "the child never started";
    EXPECT_FALSE(std::filesystem::exists(survived)) << "the child outlived the command";
}

// A command that ends by itself would leave the second interpreter it
// started running, marking its survival three seconds later. On Windows the
// job still ends it: letting the job's processes be kept, under Wine, a file
// the host had open on its standard output (a test's captured output in the
// temporary directory) open after the command, so that it could not be
// removed (docs/differences.md).
TEST(CommandSafeguards, WhatACommandLeavesBehindIsLeftRunning) {
    GTEST_SKIP() << "on Windows the job still ends what a command leaves behind (docs/differences.md)";
    VSafeguardFixture fixture;
    NTestEnvironment::VScratchDir scratch("safeguard");
    const std::filesystem::path survived = scratch.Path() / "survived";
    const std::wstring command =
        L"start \"\" /b cmd /c \"" + NTestEnvironment::SleepCommand(3) + L" & type nul > " + survived.wstring() + L"\"";
    VLogCapture log;
    EXPECT_TRUE(fixture.lumivar.ExecuteCommand(command.c_str()));
    EXPECT_TRUE(log.Entries().empty());
    // Past the moment the child marks its survival, with room to spare.
    std::this_thread::sleep_for(std::chrono::seconds(6));
    EXPECT_TRUE(std::filesystem::exists(survived)) << "the child was ended with the command";
}

// The host's standard input is a pipe holding a line; the command reads its
// own standard input and records whether it got anything.
TEST(CommandSafeguards, CommandsReadTheNullDeviceNotTheHostsInput) {
    VSafeguardFixture fixture;
    NTestEnvironment::VScratchDir scratch("safeguard");
    const std::filesystem::path result = scratch.Path() / "result";
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inheritable, 0));
    const char line[] = "from-the-host\r\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writeEnd, line, sizeof line - 1, &written, nullptr));
    CloseHandle(writeEnd);
    const HANDLE hostInput = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, readEnd);
    const std::wstring command = L"(set /p line=) & if defined line (echo read> " + result.wstring() +
                                 L") else (echo nothing> " + result.wstring() + L")";
    const bool ran = fixture.lumivar.ExecuteCommand(command.c_str());
    SetStdHandle(STD_INPUT_HANDLE, hostInput);
    CloseHandle(readEnd);
    EXPECT_TRUE(ran);
    EXPECT_THAT(NTestEnvironment::ReadFile(result), HasSubstr("nothing"));
}

}  // namespace

#endif  // _WIN32

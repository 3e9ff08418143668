// CreateProcessW, the process wait of MsgWaitForMultipleObjects, CloseHandle
// and WaitForInputIdle.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Win32.h"
#include "platform/testing/WindowStandIn.h"
#include "tests/platform/TestProcess.h"
#include "tests/platform/TestText.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"

using NTestEnvironment::VScopedEnv;
using NTestEnvironment::VScratchDir;
using NTestProcess::Helper;
using NTestProcess::Start;
using NTestProcess::VHandles;
using NTestProcess::VHoldPipe;
using NTestText::Units;
using NTestText::Wide;

namespace {

constexpr DWORD kLongEnough = 30000;  // ms; only reached when something is broken

// What the helper recorded about its start.
struct VStartRecord {
    int argc = -1;
    std::vector<std::string> argv;
    std::string cwd;
    long pid = -1;
};

VStartRecord ReadRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> fields;
    std::string field;
    while (std::getline(in, field, '\0')) {
        fields.push_back(field);
    }
    VStartRecord record;
    if (fields.empty()) {
        return record;
    }
    record.argc = std::stoi(fields[0]);
    if (record.argc < 0 || fields.size() != static_cast<std::size_t>(record.argc) + 3) {
        ADD_FAILURE() << "malformed record of " << fields.size() << " fields";
        return record;
    }
    record.argv.assign(fields.begin() + 1, fields.begin() + 1 + record.argc);
    record.cwd = fields[static_cast<std::size_t>(record.argc) + 1];
    record.pid = std::stol(fields[static_cast<std::size_t>(record.argc) + 2]);
    return record;
}

// Starts the helper with a recording file, waits for its end and gives the
// record.
VStartRecord RunRecorded(const std::wstring* pCommandLine, const wchar_t* pDirectory = nullptr) {
    VScratchDir dir;
    const std::string recordPath = dir.Path().string() + "/record";
    VScopedEnv out("LUMIVAR_HELPER_OUT");
    out.Set(recordPath);
    PROCESS_INFORMATION info{};
    if (!Start(Helper(), pCommandLine, info, pDirectory)) {
        ADD_FAILURE() << "helper not started";
        return {};
    }
    VHandles handles(info);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    VStartRecord record = ReadRecord(recordPath);
    EXPECT_EQ(record.pid, static_cast<long>(info.dwProcessId));
    return record;
}

TEST(CreateProcessW, CommandLineArrivesWholeAsOneArgument) {
    const struct {
        const char* name;
        std::wstring commandLine;
        std::string expected;
    } cases[] = {
        {"empty", L"", ""},
        {"one word", L"exit 0", "exit 0"},
        {"blanks kept as they are", L"exit 0   three  blanks ", "exit 0   three  blanks "},
        {"leading blanks", L"  exit 0", "  exit 0"},
        {"quotes are not interpreted", L"exit 0 \"a b\" 'c d' -o\"/tmp/x y.png\"",
         "exit 0 \"a b\" 'c d' -o\"/tmp/x y.png\""},
        {"backslashes and shell syntax", L"exit 0 C:\\dir\\ \\\" $HOME `x` ; | > *",
         "exit 0 C:\\dir\\ \\\" $HOME `x` ; | > *"},
        {"tab and line break", L"exit 0\tx\ny", "exit 0\tx\ny"},
        {"non-ASCII", Wide(u"exit 0 Grüße € 𝄞"), "exit 0 Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E"},
        {"unpaired surrogate", Wide(u"exit 0 ") + Units({0xD800}), "exit 0 \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const VStartRecord record = RunRecorded(&c.commandLine);
        ASSERT_EQ(record.argc, 2) << c.name;
        EXPECT_EQ(record.argv[0], LUMIVAR_PLATFORM_HELPER) << c.name;
        EXPECT_EQ(record.argv[1], c.expected) << c.name;
    }
}

TEST(CreateProcessW, NoCommandLineGivesTheProgramAlone) {
    const VStartRecord record = RunRecorded(nullptr);
    ASSERT_EQ(record.argc, 1);
    EXPECT_EQ(record.argv[0], LUMIVAR_PLATFORM_HELPER);
}

TEST(CreateProcessW, InheritsOrSetsTheCurrentDirectory) {
    const std::wstring job = L"exit 0";
    EXPECT_EQ(RunRecorded(&job).cwd, std::filesystem::current_path().string());
    VScratchDir dir;
    const std::string dirPath = dir.Path().string();
    const std::wstring wideDir(dirPath.begin(), dirPath.end());
    EXPECT_EQ(RunRecorded(&job, wideDir.c_str()).cwd, dirPath);
}

// /bin/echo prints its one argument: the command line, unsplit, on the
// standard output it inherited.
TEST(CreateProcessW, InheritsStandardOutput) {
    VScratchDir dir;
    const std::string outPath = dir.Path().string() + "/out";
    std::fflush(stdout);
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(outFd, 0);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(outFd, STDOUT_FILENO);
    ::close(outFd);
    PROCESS_INFORMATION info{};
    const BOOL started = Start(L"/bin/echo", Wide(u"hello  \"quoted words\" Grüße"), info);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ASSERT_TRUE(started);
    VHandles handles(info);
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    std::ifstream in(outPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "hello  \"quoted words\" Gr\xC3\xBC\xC3\x9F" "e\n");
}

TEST(CreateProcessW, FailsWhenTheProgramCannotStart) {
    VScratchDir dir;
    const std::string plainFile = dir.Path().string() + "/not-executable";
    std::ofstream(plainFile) << "#!/bin/sh\nexit 0\n";
    ::chmod(plainFile.c_str(), 0644);
    const std::wstring wideFile(plainFile.begin(), plainFile.end());
    const std::string dirPath = dir.Path().string();
    const std::wstring wideDir(dirPath.begin(), dirPath.end());
    const struct {
        const char* name;
        std::wstring program;
    } cases[] = {
        {"missing file", L"/nonexistent/program"},
        {"a directory", wideDir},
        {"not executable", wideFile},
        {"no PATH search", L"sh"},
        {"empty name", L""},
        {"invalid UTF-16 name", Units({0x2F, 0xD800})},
    };
    for (const auto& c : cases) {
        PROCESS_INFORMATION info{};
        EXPECT_FALSE(Start(c.program, L"exit 0", info)) << c.name;
        EXPECT_EQ(info.hProcess, nullptr) << c.name;
        EXPECT_EQ(info.hThread, nullptr) << c.name;
        // A child whose exec failed is reaped at once.
        EXPECT_EQ(NTestEnvironment::UnreapedChild(), 0) << c.name << ": a child left unreaped";
    }
}

// The starting thread blocks two signals, catches SIGUSR1 and ignores
// SIGUSR2 while it starts the helper; all of it is put back afterwards.
class VHostSignals {
public:
    VHostSignals() {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        sigaddset(&block, SIGINT);
        pthread_sigmask(SIG_BLOCK, &block, &mMask);
        struct sigaction caught {};
        caught.sa_handler = [](int) {};
        sigaction(SIGUSR1, &caught, &mUser1);
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigaction(SIGUSR2, &ignored, &mUser2);
    }
    ~VHostSignals() {
        sigaction(SIGUSR2, &mUser2, nullptr);
        sigaction(SIGUSR1, &mUser1, nullptr);
        pthread_sigmask(SIG_SETMASK, &mMask, nullptr);
    }
    VHostSignals(const VHostSignals&) = delete;
    VHostSignals& operator=(const VHostSignals&) = delete;

private:
    sigset_t mMask{};
    struct sigaction mUser1 {};
    struct sigaction mUser2 {};
};

// The child blocks nothing, whatever the starting thread blocked; what the
// host catches is at its default and what it ignores stays ignored.
TEST(CreateProcessW, ChildStartsWithNoSignalBlocked) {
    const VHostSignals host;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), L"signal-state", info));
    VHandles handles(info);
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    siginfo_t end{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(info.dwProcessId), &end, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(end.si_code, CLD_EXITED);
    EXPECT_EQ(end.si_status, 0) << "1: a signal blocked, 2: SIGUSR1 not at its default, 3: SIGUSR2 not ignored";
}

TEST(CreateProcessW, RefusesArgumentsItCannotServe) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    wchar_t line[] = L"exit 0";
    const std::wstring helper = Helper();
    EXPECT_FALSE(CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))
        << "no application name";
    EXPECT_FALSE(
        CreateProcessW(helper.c_str(), line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, nullptr))
        << "no process information";
    char environment[] = "A=1\0\0";
    EXPECT_FALSE(
        CreateProcessW(helper.c_str(), line, nullptr, nullptr, TRUE, 0, environment, nullptr, &startup, &info))
        << "an environment block";
    EXPECT_FALSE(CreateProcessW(helper.c_str(), line, nullptr, nullptr, TRUE, 0, nullptr, L"/nonexistent/dir",
                                &startup, &info))
        << "a missing current directory";
}

TEST(ProcessHandles, EndIsSeenAndStaysSignalled) {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), L"exit 3", info));
    VHandles handles(info);
    EXPECT_NE(info.hProcess, nullptr);
    EXPECT_NE(info.hThread, nullptr);
    EXPECT_NE(info.hProcess, info.hThread);
    EXPECT_GT(info.dwProcessId, 0u);
    EXPECT_EQ(WaitForInputIdle(info.hProcess, 10000), 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0xFF), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 0, 0xFF), WAIT_OBJECT_0) << "still signalled";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hThread, FALSE, 0, 0), WAIT_OBJECT_0) << "the thread ended too";
}

TEST(ProcessHandles, RunningProcessIsNotSignalled) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), hold.Job(), info));
    VHandles handles(info);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 0, 0), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 30, 0xFF), WAIT_TIMEOUT);
    EXPECT_EQ(::kill(static_cast<pid_t>(info.dwProcessId), 0), 0) << "the process id names the child";
    hold.End();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
}

TEST(ProcessHandles, LowestSignalledIndexIsReported) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    PROCESS_INFORMATION running{};
    PROCESS_INFORMATION ended{};
    ASSERT_TRUE(Start(Helper(), hold.Job(), running));
    VHandles runningHandles(running);
    ASSERT_TRUE(Start(Helper(), L"exit 0", ended));
    VHandles endedHandles(ended);
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &ended.hProcess, FALSE, kLongEnough, 0), WAIT_OBJECT_0);

    const HANDLE runningFirst[] = {running.hProcess, ended.hProcess};
    EXPECT_EQ(MsgWaitForMultipleObjects(2, runningFirst, FALSE, kLongEnough, 0), WAIT_OBJECT_0 + 1);
    hold.End();
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &running.hProcess, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, runningFirst, FALSE, 0, 0), WAIT_OBJECT_0) << "both ended: index 0";
    const HANDLE endedFirst[] = {ended.hProcess, running.hProcess};
    EXPECT_EQ(MsgWaitForMultipleObjects(2, endedFirst, FALSE, 0, 0), WAIT_OBJECT_0);
}

TEST(ProcessHandles, BadArgumentsFailTheWait) {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), L"exit 0", info));
    HANDLE closedThread = info.hThread;
    ASSERT_TRUE(CloseHandle(closedThread));
    info.hThread = nullptr;
    VHandles handles(info);
    std::vector<HANDLE> many(64, info.hProcess);
    const HANDLE withNull[] = {info.hProcess, nullptr};
    const HANDLE madeUp[] = {reinterpret_cast<HANDLE>(std::uintptr_t{0x7654320})};
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, TRUE, 0, 0), WAIT_FAILED) << "wait for all";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, 0), WAIT_FAILED) << "null array";
    EXPECT_EQ(MsgWaitForMultipleObjects(64, many.data(), FALSE, 0, 0), WAIT_FAILED) << "more than 63";
    EXPECT_EQ(MsgWaitForMultipleObjects(2, withNull, FALSE, 0, 0), WAIT_FAILED) << "null handle";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, madeUp, FALSE, 0, 0), WAIT_FAILED) << "made-up handle";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &closedThread, FALSE, 0, 0), WAIT_FAILED) << "closed handle";
    EXPECT_EQ(MsgWaitForMultipleObjects(63, many.data(), FALSE, kLongEnough, 0), WAIT_OBJECT_0) << "63 is fine";
    EXPECT_EQ(WaitForInputIdle(madeUp[0], 0), WAIT_FAILED);
}

TEST(ProcessHandles, CloseHandleReleasesEachHandleOnce) {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), L"exit 0", info));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(std::uintptr_t{0x7654320})));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(~std::uintptr_t{0})));  // INVALID_HANDLE_VALUE
    ASSERT_TRUE(CloseHandle(info.hProcess));
    EXPECT_FALSE(CloseHandle(info.hProcess)) << "closed twice";
    // The thread handle is its own object and still tells the process's end.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hThread, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(CloseHandle(info.hThread));
    EXPECT_FALSE(CloseHandle(info.hThread));
}

TEST(ProcessHandles, EndedChildIsReapedWhenItsHandlesClose) {
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), L"exit 0", info));
    const auto pid = static_cast<pid_t>(info.dwProcessId);
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    siginfo_t zombie{};
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &zombie, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(zombie.si_pid, pid) << "a zombie until the handles close";
    int status = 0;
    ASSERT_TRUE(CloseHandle(info.hProcess));
    ASSERT_TRUE(CloseHandle(info.hThread));
    errno = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no zombie left";
}

TEST(ProcessHandles, ChildStillRunningAtCloseIsReapedWhenItEnds) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), hold.Job(), info));
    const auto pid = static_cast<pid_t>(info.dwProcessId);
    ASSERT_TRUE(CloseHandle(info.hThread));
    ASSERT_TRUE(CloseHandle(info.hProcess));
    EXPECT_EQ(::kill(pid, 0), 0) << "closing the handles does not end the process";
    hold.End();
    // A zombie still answers kill(pid, 0); a reaped process does not.
    bool reaped = false;
    for (int i = 0; i < 3000 && !reaped; ++i) {
        reaped = ::kill(pid, 0) != 0 && errno == ESRCH;
        if (!reaped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_TRUE(reaped);
}

// The first field of /proc/self/task/TID/syscall: the number of the system
// call the thread is blocked in, or -1 when it cannot be read.
long BlockingSyscall(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) {
        return -1;
    }
    return number;
}

// While a child runs, a message posted from another thread wakes the wait,
// which sleeps in ppoll meanwhile; after the message is handled, the child's
// end ends the next wait.
TEST(ProcessHandles, MessageFromAnotherThreadWakesTheWaitWhileTheChildRuns) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    std::vector<std::pair<WPARAM, LPARAM>> received;
    HWND window = NWindowStandIn::CreateWindow([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 1) {
            received.emplace_back(wParam, lParam);
        }
        return 0;
    });
    ASSERT_NE(window, nullptr);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(Start(Helper(), hold.Job(), info));
    VHandles handles(info);

    const pid_t waiter = ::gettid();
    std::atomic<bool> sawBlocked{false};
    std::atomic<bool> canRead{true};
    std::thread poster([&] {
        // Post only once the waiter sleeps in the kernel's ppoll.
        for (int i = 0; i < 10000; ++i) {
            const long number = BlockingSyscall(waiter);
            if (number < 0) {
                canRead = false;
                break;
            }
            if (number == SYS_ppoll) {
                sawBlocked = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        NWindowStandIn::PostMessageW(window, WM_USER + 1, 7, -8);
    });
    const DWORD woken = MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0xFF);
    poster.join();
    EXPECT_EQ(woken, WAIT_OBJECT_0 + 1);
    if (canRead) {
        EXPECT_TRUE(sawBlocked) << "the wait never slept in ppoll";
    }
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 7u);
    EXPECT_EQ(received[0].second, -8);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, 0, 0xFF), WAIT_TIMEOUT)
        << "the queue is empty and the child runs";
    hold.End();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, kLongEnough, 0xFF), WAIT_OBJECT_0);
    EXPECT_TRUE(NWindowStandIn::DestroyWindow(window));
}

}  // namespace

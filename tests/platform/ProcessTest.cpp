// NPlatform::VCommandProcess on Linux: how the interpreter is started, and
// the process handle it gives the wait (MsgWaitForMultipleObjects,
// WaitForInputIdle, CloseHandle) until the child is reaped.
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
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CommandProcess.h"
#include "platform/Win32.h"
#include "platform/testing/WindowStandIn.h"
#include "tests/platform/TestProcess.h"
#include "tests/platform/TestText.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"

using NPlatform::VCommandOutcome;
using NPlatform::VCommandProcess;
using NTestEnvironment::VScopedEnv;
using NTestEnvironment::VScratchDir;
using NTestProcess::Helper;
using NTestProcess::Start;
using NTestProcess::VHoldPipe;
using NTestText::Units;
using NTestText::Wide;

namespace {

// Half a minute, so a child that hangs fails its test instead of stopping the whole run.
constexpr DWORD kLongEnough = 30000;  // ms; only reached when something is broken

// What the helper recorded about its start.
struct VStartRecord {
    // The -1 values stand for "nothing read yet"; VRecordedStart::Record() polls until pid is
    // positive.
    int argc = -1;
    std::vector<std::string> argv;
    std::string cwd;
    long pid = -1;
};

// Splits the file at its NUL bytes into the argument count, the arguments, the directory and the
// process id. A missing or still empty file is no failure and gives the default record, so callers
// can poll.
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
    // The sign is tested before the cast: -1 as std::size_t plus 3 wraps to 2, so a file of two
    // fields would pass the size test. A start with two arguments has 2 + 3 = 5 fields.
    if (record.argc < 0 || fields.size() != static_cast<std::size_t>(record.argc) + 3) {
        ADD_FAILURE() << "malformed record of " << fields.size() << " fields";
        return record;
    }
    // With argc 2 the arguments are fields 1 and 2, the directory is field 3 and the process id is
    // field 4.
    record.argv.assign(fields.begin() + 1, fields.begin() + 1 + record.argc);
    record.cwd = fields[static_cast<std::size_t>(record.argc) + 1];
    record.pid = std::stol(fields[static_cast<std::size_t>(record.argc) + 2]);
    return record;
}

// The helper started with a recording file, for the child's process id.
class VRecordedStart {
public:
    // The variable has to be set before Start, since the child finds the record's path in the
    // environment it is started with.
    explicit VRecordedStart(const std::wstring& commandLine) : mOut("LUMIVAR_HELPER_OUT") {
        mOut.Set(RecordPath());
        mStarted = Start(mProcess, Helper(), commandLine);
    }

    bool Started() const { return mStarted; }
    VCommandProcess& Process() { return mProcess; }
    // The record, once the helper has written it; waits for it a while.
    VStartRecord Record() const {
        // 3000 rounds of 5 ms give the helper at least 15 seconds.
        for (int i = 0; i < 3000; ++i) {
            const VStartRecord record = ReadRecord(RecordPath());
            // The process id is the last field parsed, so a positive one means that the whole
            // record was there.
            if (record.pid > 0) {
                return record;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the helper wrote no record";
        return {};
    }

private:
    std::string RecordPath() const { return mDir.Path().string() + "/record"; }

    // The order of the members matters. They are destroyed in reverse, so the child is ended and
    // reaped first, then the variable is put back, and the directory goes last. RecordPath() also
    // needs mDir before the constructor body runs.
    VScratchDir mDir;
    VScopedEnv mOut;
    VCommandProcess mProcess;
    bool mStarted = false;
};

// Starts the helper with a recording file, waits for its end and gives the
// record.
VStartRecord RunRecorded(const std::wstring& commandLine) {
    VRecordedStart start(commandLine);
    if (!start.Started()) {
        ADD_FAILURE() << "helper not started";
        return {};
    }
    const HANDLE process = start.Process().Process();
    // The helper writes its record before it does its job, so after its end the record is
    // complete. EXPECT is used because the ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &process, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    return start.Record();
}

// The count must be 2 for every command line, the empty one included: the program's name and the
// whole line, with no splitting at blanks and no shell in between.
TEST(CommandProcess, CommandLineArrivesWholeAsOneArgument) {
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
        {"non-ASCII", Wide(u"exit 0 Grüße € 𝄞"),
         "exit 0 Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9D\x84\x9E"},
        {"unpaired surrogate", Wide(u"exit 0 ") + Units({0xD800}), "exit 0 \xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        const VStartRecord record = RunRecorded(c.commandLine);
        // Stops the test before argv[0] and argv[1] are read from a record that may have no
        // arguments.
        ASSERT_EQ(record.argc, 2) << c.name;
        EXPECT_EQ(record.argv[0], LUMIVAR_PLATFORM_HELPER) << c.name;
        EXPECT_EQ(record.argv[1], c.expected) << c.name;
    }
}

TEST(CommandProcess, InheritsTheCurrentDirectory) {
    EXPECT_EQ(RunRecorded(L"exit 0").cwd, std::filesystem::current_path().string());
}

TEST(CommandProcess, FailsWhenTheProgramCannotStart) {
    VScratchDir dir;
    const std::string plainFile = dir.Path().string() + "/not-executable";
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file before its mode is changed and it is started.
    std::ofstream(plainFile) << "#!/bin/sh\nexit 0\n";
    ::chmod(plainFile.c_str(), 0644);
    // Widens byte by byte, which gives the right name only as long as the scratch path is ASCII.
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
    // A new process object for each case, so that no error or handle is carried over. "sh" would
    // be found by a PATH search, so its failure shows that the name is used as a path.
    for (const auto& c : cases) {
        VCommandProcess process;
        EXPECT_FALSE(Start(process, c.program, L"exit 0")) << c.name;
        // A start that was tried and failed leaves an error number, unlike the refusals in the
        // next test, which leave 0.
        EXPECT_NE(process.StartError(), 0u) << c.name;
        EXPECT_EQ(process.Process(), nullptr) << c.name;
        EXPECT_EQ(process.Outcome().end, VCommandOutcome::VEnd::Running) << c.name << ": no outcome without a start";
        // If a child was created before the failure showed, Start must have collected it already,
        // since the caller has no handle to wait on.
        EXPECT_EQ(NTestEnvironment::UnreapedChild(), 0) << c.name << ": a child left unreaped";
    }
}

TEST(CommandProcess, RefusesASecondStartAndAMissingCommandLine) {
    VCommandProcess unstarted;
    // A null command line is refused, whereas an empty one is valid and reaches the child as an
    // empty argument.
    EXPECT_FALSE(unstarted.Start(Helper(), nullptr));
    EXPECT_EQ(unstarted.StartError(), 0u) << "refused before any system call";
    EXPECT_EQ(unstarted.Process(), nullptr);

    VCommandProcess process;
    ASSERT_TRUE(Start(process, Helper(), L"exit 0"));
    const HANDLE first = process.Process();
    EXPECT_FALSE(Start(process, Helper(), L"exit 0"));
    EXPECT_EQ(process.StartError(), 0u) << "refused before any system call";
    // The refused start must not replace the handle, or the first child could no longer be waited
    // for.
    EXPECT_EQ(process.Process(), first) << "the first run is kept";
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &first, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
}

// The starting thread blocks two signals, catches SIGUSR1 and ignores
// SIGUSR2 while it starts the helper; all of it is put back afterwards.
class VHostSignals {
public:
    // The mask belongs to the calling thread, so the object has to be created on the thread that
    // calls Start. The signal actions hold for the whole process. The old mask and both old
    // actions are kept for the destructor.
    VHostSignals() {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        sigaddset(&block, SIGINT);
        pthread_sigmask(SIG_BLOCK, &block, &mMask);
        struct sigaction caught {};
        // An exec resets a caught signal to its default, because the handler's code is gone from
        // the new program, but leaves an ignored one ignored. The helper checks for exactly this
        // difference.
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
    // A copy would put the saved state back a second time.
    VHostSignals(const VHostSignals&) = delete;
    VHostSignals& operator=(const VHostSignals&) = delete;

private:
    sigset_t mMask{};
    struct sigaction mUser1 {};
    struct sigaction mUser2 {};
};

// The child blocks nothing, whatever the starting thread blocked; what the
// host catches is at its default and what it ignores stays ignored.
TEST(CommandProcess, ChildStartsWithNoSignalBlocked) {
    // Declared before the process, so the changed signal state is in force during Start and is put
    // back only after the process object is gone.
    const VHostSignals host;
    VCommandProcess process;
    ASSERT_TRUE(Start(process, Helper(), L"signal-state"));
    const HANDLE handle = process.Process();
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    const VCommandOutcome outcome = process.Outcome();
    EXPECT_EQ(outcome.end, VCommandOutcome::VEnd::Exited);
    // The code is the helper's own verdict: it returns the number of the first check that fails,
    // in the order given in the message.
    EXPECT_EQ(outcome.code, 0u) << "1: a signal blocked, 2: SIGUSR1 not at its default, 3: SIGUSR2 not ignored";
}

TEST(ProcessHandle, EndIsSeenAndStaysSignalled) {
    VCommandProcess process;
    ASSERT_TRUE(Start(process, Helper(), L"exit 3"));
    const HANDLE handle = process.Process();
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(WaitForInputIdle(handle, 10000), 0u);
    // With a wake mask, a queued message could end the wait as well and would give WAIT_OBJECT_0 +
    // 1 for one handle. WAIT_OBJECT_0 therefore says that it was the process.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, kLongEnough, 0xFF), WAIT_OBJECT_0);
    // A timeout of 0 only polls, so this passes only if the first wait did not use up the
    // signalled state.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, 0xFF), WAIT_OBJECT_0) << "still signalled";
    const VCommandOutcome outcome = process.Outcome();
    EXPECT_EQ(outcome.end, VCommandOutcome::VEnd::Exited);
    EXPECT_EQ(outcome.code, 3u);
}

TEST(ProcessHandle, RunningProcessIsNotSignalled) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    // The job keeps the child reading from the pipe until hold.End(), so it cannot end by itself
    // during the two short waits.
    VRecordedStart start(hold.Job());
    ASSERT_TRUE(start.Started());
    const HANDLE handle = start.Process().Process();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, 0), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 30, 0xFF), WAIT_TIMEOUT);
    EXPECT_EQ(start.Process().Outcome().end, VCommandOutcome::VEnd::Running);
    // Record() returns only once the helper has written its process id, so the id checked here is
    // that of a child that really got going.
    EXPECT_TRUE(NTestEnvironment::IsRunning(static_cast<pid_t>(start.Record().pid)));
    hold.End();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
}

TEST(ProcessHandle, LowestSignalledIndexIsReported) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    VCommandProcess running;
    VCommandProcess ended;
    ASSERT_TRUE(Start(running, Helper(), hold.Job()));
    ASSERT_TRUE(Start(ended, Helper(), L"exit 0"));
    const HANDLE endedHandle = ended.Process();
    // Makes sure that this child has ended before the mixed waits, so their result does not depend
    // on timing.
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &endedHandle, FALSE, kLongEnough, 0), WAIT_OBJECT_0);

    const HANDLE runningFirst[] = {running.Process(), ended.Process()};
    // Index 0 still runs and index 1 has ended, so the result is WAIT_OBJECT_0 + 1. A message
    // would have been + 2, the number of handles.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, runningFirst, FALSE, kLongEnough, 0), WAIT_OBJECT_0 + 1);
    hold.End();
    ASSERT_EQ(MsgWaitForMultipleObjects(1, runningFirst, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, runningFirst, FALSE, 0, 0), WAIT_OBJECT_0) << "both ended: index 0";
    // The same two handles the other way round give index 0 again, so the place in the array
    // decides and not which child ended first.
    const HANDLE endedFirst[] = {ended.Process(), running.Process()};
    EXPECT_EQ(MsgWaitForMultipleObjects(2, endedFirst, FALSE, 0, 0), WAIT_OBJECT_0);
}

// A handle of a process object that is gone: closed with it.
HANDLE ClosedHandle() {
    // The handle's value is copied out before the local process object is destroyed, which closes
    // the handle. The caller gets a number that was once valid.
    VCommandProcess process;
    if (!Start(process, Helper(), L"exit 0")) {
        ADD_FAILURE() << "helper not started";
        return nullptr;
    }
    return process.Process();
}

TEST(ProcessHandle, BadArgumentsFailTheWait) {
    VCommandProcess process;
    ASSERT_TRUE(Start(process, Helper(), L"exit 0"));
    const HANDLE handle = process.Process();
    const HANDLE closed = ClosedHandle();
    // A null here would turn the closed-handle checks into a repetition of the null-handle check.
    ASSERT_NE(closed, nullptr);
    // The same good handle 64 times, so the number of handles is the only thing that can fail the
    // wait. The limit is 63 because one of the 64 places is kept for the message queue.
    std::vector<HANDLE> many(64, handle);
    const HANDLE withNull[] = {handle, nullptr};
    const HANDLE madeUp[] = {reinterpret_cast<HANDLE>(std::uintptr_t{0x7654320})};
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, TRUE, 0, 0), WAIT_FAILED) << "wait for all";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, 0), WAIT_FAILED) << "null array";
    EXPECT_EQ(MsgWaitForMultipleObjects(64, many.data(), FALSE, 0, 0), WAIT_FAILED) << "more than 63";
    // The handle in front of the null is a good one: a single bad entry fails the whole call.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, withNull, FALSE, 0, 0), WAIT_FAILED) << "null handle";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, madeUp, FALSE, 0, 0), WAIT_FAILED) << "made-up handle";
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &closed, FALSE, 0, 0), WAIT_FAILED) << "closed handle";
    // All entries are the same process and become signalled together, so the lowest index, 0, is
    // reported.
    EXPECT_EQ(MsgWaitForMultipleObjects(63, many.data(), FALSE, kLongEnough, 0), WAIT_OBJECT_0) << "63 is fine";
    EXPECT_EQ(WaitForInputIdle(madeUp[0], 0), WAIT_FAILED);
    EXPECT_EQ(WaitForInputIdle(closed, 0), WAIT_FAILED);
}

TEST(ProcessHandle, CloseHandleTakesOnlyHandlesThatAreOpen) {
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(std::uintptr_t{0x7654320})));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(~std::uintptr_t{0})));  // INVALID_HANDLE_VALUE
    const HANDLE closed = ClosedHandle();
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(CloseHandle(closed)) << "closed by its process object already";
}

TEST(ProcessHandle, EndedChildIsReapedWhenItsProcessObjectGoes) {
    // Held by a pointer so that the test can destroy the process object at a chosen moment and
    // look at the child before and after.
    auto pStart = std::make_unique<VRecordedStart>(L"exit 0");
    ASSERT_TRUE(pStart->Started());
    const HANDLE handle = pStart->Process().Process();
    ASSERT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, kLongEnough, 0), WAIT_OBJECT_0);
    const auto pid = static_cast<pid_t>(pStart->Record().pid);
    siginfo_t zombie{};
    // WNOWAIT looks at the ended child without reaping it. With WNOHANG the call also returns 0
    // when no child has ended, so the zeroed zombie and the check of si_pid tell the two apart.
    EXPECT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &zombie, WEXITED | WNOHANG | WNOWAIT), 0);
    EXPECT_EQ(zombie.si_pid, pid) << "a zombie until the process object goes";
    pStart.reset();
    int status = 0;
    // Cleared so that the ECHILD below can only come from this waitpid, which fails that way once
    // the child has been reaped.
    errno = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "no zombie left";
}

TEST(ProcessHandle, ChildStillRunningWhenItsProcessObjectGoesIsEndedAndReaped) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    auto pStart = std::make_unique<VRecordedStart>(hold.Job());
    ASSERT_TRUE(pStart->Started());
    // The process id has to be fetched now, because the record's directory goes together with the
    // object.
    const auto pid = static_cast<pid_t>(pStart->Record().pid);
    ASSERT_GT(pid, 0);
    pStart.reset();
    // A zombie still answers kill(pid, 0); a reaped process does not.
    bool reaped = false;
    // Polls for at least 15 seconds before giving up, so the child need not be gone at the moment
    // reset() returns.
    for (int i = 0; i < 3000 && !reaped; ++i) {
        reaped = ::kill(pid, 0) != 0 && errno == ESRCH;
        if (!reaped) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_TRUE(reaped) << "the hold pipe is still open: only the process object's end can have ended it";
}

// The first field of /proc/self/task/TID/syscall: the number of the system
// call the thread is blocked in, or -1 when it cannot be read.
long BlockingSyscall(pid_t tid) {
    // The path leads through this process's own task directory, so tid has to be one of its
    // threads.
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
TEST(ProcessHandle, MessageFromAnotherThreadWakesTheWaitWhileTheChildRuns) {
    VHoldPipe hold;
    ASSERT_TRUE(hold.Valid());
    std::vector<std::pair<WPARAM, LPARAM>> received;
    // The callback refers to received, which is declared earlier and so outlives the window. It
    // runs in DispatchMessageW on the test's thread, not on the poster's, so the vector needs no
    // lock.
    HWND window = NWindowStandIn::CreateWindow([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_USER + 1) {
            received.emplace_back(wParam, lParam);
        }
        return 0;
    });
    ASSERT_NE(window, nullptr);
    VCommandProcess process;
    ASSERT_TRUE(Start(process, Helper(), hold.Job()));
    const HANDLE handle = process.Process();

    // Taken here and not in the lambda, where gettid() would give the poster's own id.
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
        // Posted on every way out of the loop, even if the sleep was never seen, so the wait ends
        // by a message and not by its timeout.
        NWindowStandIn::PostMessageW(window, WM_USER + 1, 7, -8);
    });
    const DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, kLongEnough, 0xFF);
    // Joined before the first assertion: a failed ASSERT returns, and destroying a thread that is
    // still joinable ends the program. After the join both flags have their final values.
    poster.join();
    EXPECT_EQ(woken, WAIT_OBJECT_0 + 1);
    // Where the system call number cannot be read, the check for the sleep is left out and the
    // rest of the test still counts.
    if (canRead) {
        EXPECT_TRUE(sawBlocked) << "the wait never slept in ppoll";
    }
    MSG msg{};
    // Takes out everything that is queued and hands it to the window. A message left behind would
    // make the later wait return WAIT_OBJECT_0 + 1 instead of WAIT_TIMEOUT.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 7u);
    // A negative value shows that lParam keeps its sign and its full width on the way through the
    // queue.
    EXPECT_EQ(received[0].second, -8);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, 0, 0xFF), WAIT_TIMEOUT)
        << "the queue is empty and the child runs";
    hold.End();
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &handle, FALSE, kLongEnough, 0xFF), WAIT_OBJECT_0);
    EXPECT_TRUE(NWindowStandIn::DestroyWindow(window));
}

}  // namespace

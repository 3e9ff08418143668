// The component in a Windows host beside other programs: the foreground
// window of another process, two processes rendering in one temporary
// directory, and what the command interpreter makes of the command lines.
#if defined(_WIN32) && defined(LUMIVAR_CLI)
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"
#include "tests/support/Text.h"
#include "tests/visualizer/RenderFixture.h"

using NTestEnvironment::Wide;

namespace {

using namespace std::chrono_literals;

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A window of this thread that counts the times it was disabled.
class VCountingWindow {
public:
    VCountingWindow() {
        static const ATOM kClass = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"LumivarCountingWindow";
            return RegisterClassExW(&windowClass);
        }();
        mWindow = CreateWindowExW(0, L"LumivarCountingWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        (void)kClass;
        gDisabled = 0;
    }
    ~VCountingWindow() {
        SetForegroundWindow(GetDesktopWindow());
        DestroyWindow(mWindow);
    }
    VCountingWindow(const VCountingWindow&) = delete;
    VCountingWindow& operator=(const VCountingWindow&) = delete;

    HWND Handle() const { return mWindow; }
    bool MakeForeground() const { return SetForegroundWindow(mWindow) && GetForegroundWindow() == mWindow; }
    static int TimesDisabled() { return gDisabled; }
    static void ResetCount() { gDisabled = 0; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_ENABLE && wParam == FALSE) {
            ++gDisabled;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    static inline std::atomic<int> gDisabled{0};
    HWND mWindow = nullptr;
};

#define ForegroundOrSkip(window)                                                         \
    if (!(window).MakeForeground()) {                                                    \
        GTEST_SKIP() << "this system makes no window of the test the foreground window"; \
    }

// Another host program rendering an example in the temporary directory it
// inherits, started without waiting; ended when the object goes.
class VOtherProgram {
public:
    explicit VOtherProgram(const std::string& layoutTool, const std::filesystem::path& image) {
        std::wstring line = L"\"" + Wide(LUMIVAR_RENDER_CHILD) + L"\" \"" + Wide(layoutTool) + L"\" \"" +
                            Wide(LUMIVAR_EXAMPLES) + L"/body-controller.json\" Session \"" + image.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        mStarted = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                  &startup, &mInfo) != FALSE;
    }
    ~VOtherProgram() {
        if (mStarted) {
            TerminateProcess(mInfo.hProcess, kEndedByTheTest);
            WaitForSingleObject(mInfo.hProcess, INFINITE);
            CloseHandle(mInfo.hThread);
            CloseHandle(mInfo.hProcess);
        }
    }
    VOtherProgram(const VOtherProgram&) = delete;
    VOtherProgram& operator=(const VOtherProgram&) = delete;

    bool Started() const { return mStarted; }
    HANDLE Process() const { return mInfo.hProcess; }
    bool Ended() const { return WaitForSingleObject(mInfo.hProcess, 0) == WAIT_OBJECT_0; }
    void End() const { TerminateProcess(mInfo.hProcess, kEndedByTheTest); }
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(mInfo.hProcess, &code);
        return code;
    }
    static constexpr UINT kEndedByTheTest = 99;

    // Waits for its end while this thread's messages are dispatched, as a
    // host's message loop does; false when it has not ended within `limit`.
    bool WaitDispatching(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            const DWORD result =
                MsgWaitForMultipleObjects(1, &mInfo.hProcess, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
            if (result == WAIT_OBJECT_0) {
                return true;
            }
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }

private:
    PROCESS_INFORMATION mInfo{};
    bool mStarted = false;
};

// Whether another process holds the lock on the file; looked at without
// waiting and without dispatching messages.
bool LockedByAnother(const std::filesystem::path& lockFile) {
    const HANDLE file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    OVERLAPPED whole{};
    const bool locked =
        !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);  // releases a lock it took
    return locked;
}

// The other program's rendering runs while this test's window is the
// foreground window and this thread keeps dispatching its messages: the
// window is never disabled.
TEST(WindowsHost, AnotherProgramsForegroundWindowIsLeftEnabled) {
    NTestEnvironment::VRenderEnvironment environment;
    NTestEnvironment::VScratchDir output("out");
    VCountingWindow window;
    ForegroundOrSkip(window);
    const VOtherProgram other("dot", output.Path() / "other.png");
    ASSERT_TRUE(other.Started());
    ASSERT_TRUE(other.WaitDispatching(60s));
    EXPECT_EQ(other.ExitCode(), 0u);
    EXPECT_EQ(VCountingWindow::TimesDisabled(), 0);
    EXPECT_TRUE(IsWindowEnabled(window.Handle()));
    EXPECT_EQ(NTestEnvironment::ReadFile(output.Path() / "other.png").substr(0, 4), "\x89PNG");
}

// The other program, a host rendering in the temporary directory it
// inherits (its layout tool takes two seconds), holds the rendering's turn;
// this process, whose window is the foreground window, starts a rendering
// in the same directory and waits for its turn. Both renderings end;
// neither waits on the other's thread.
TEST(WindowsHost, TwoProcessesRenderingWithOneForegroundWindowBothFinish) {
    NTestEnvironment::RequireDot();
    NTestEnvironment::VRenderEnvironment environment;
    NTestEnvironment::VScratchDir output("out");
    VCountingWindow window;
    ForegroundOrSkip(window);
    const VOtherProgram other("ping -n 3 127.0.0.1 > nul & dot", output.Path() / "other.png");
    ASSERT_TRUE(other.Started());
    const auto started = std::chrono::steady_clock::now();
    while (!LockedByAnother(environment.TempDir() / "lumivar.lock")) {
        ASSERT_FALSE(other.Ended()) << "the other program ended before it was seen rendering";
        ASSERT_LT(std::chrono::steady_clock::now() - started, 60s);
        std::this_thread::sleep_for(10ms);
    }

    // Ends the other program if the two wait on each other, so that the test
    // fails rather than hangs.
    std::atomic<bool> done{false};
    std::atomic<bool> ended{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        if (!done) {
            ended = true;
            other.End();
        }
    });
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    const std::filesystem::path image = output.Path() / "own.png";
    const bool rendered = lumivar.Render(Wide(image.string()).c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
    const bool otherEnded = other.WaitDispatching(60s);
    done = true;
    watchdog.join();

    EXPECT_FALSE(ended) << "the two processes waited on each other";
    EXPECT_TRUE(rendered);
    ASSERT_TRUE(otherEnded);
    EXPECT_EQ(other.ExitCode(), 0u);
    EXPECT_EQ(NTestEnvironment::ReadFile(image).substr(0, 4), "\x89PNG");
    EXPECT_EQ(NTestEnvironment::ReadFile(output.Path() / "other.png").substr(0, 4), "\x89PNG");
}

// A rendering leaves nothing in the temporary directory but the lock file:
// one whose layout tool leaves a process of its own running (which the job
// ends with the command), and one whose layout tool is missing.
TEST(WindowsHost, RenderingsLeaveOnlyTheLockFile) {
    NTestEnvironment::RequireDot();
    struct VCase {
        const wchar_t* tool;
        bool drawn;
    };
    for (const VCase& c : {VCase{L"start \"\" /b cmd /c \"ping -n 4 127.0.0.1 > nul\" & dot", true},
                           VCase{L"lumivar-no-such-tool", false}}) {
        SCOPED_TRACE(NTestEnvironment::Utf8(c.tool));
        NTestEnvironment::VRenderEnvironment environment;
        NTestEnvironment::VScratchDir output("out");
        auto chain = NSampleDocs::MakeChainDoc();
        VLumivarImpl lumivar(c.tool, *chain.pVariant, *chain.pSession);
        const std::filesystem::path image = output.Path() / "chain.png";
        EXPECT_TRUE(lumivar.Render(image.wstring().c_str(), L"png", 96, L"", 0, false, nullptr, nullptr));
        EXPECT_EQ(std::filesystem::exists(image), c.drawn);
        std::vector<std::wstring> left;
        for (const auto& entry : std::filesystem::directory_iterator(environment.TempDir())) {
            left.push_back(entry.path().filename().wstring());
        }
        EXPECT_EQ(left, std::vector<std::wstring>{L"lumivar.lock"})
            << NTestEnvironment::Utf8(left.empty() ? L"" : left.back());
    }
}

// Host designs in which a user-interface thread that owns the foreground
// window and worker threads render at once. None may hang: the workers do
// not disable that window (which would wait for the user-interface thread to
// handle a message), and the user-interface thread waits for a guard or the
// turn dispatching its messages. A watchdog ends the test program if a run
// does not finish, so that the suite fails rather than hangs.
enum class VHostDesign { WorkerThenSameVisualizer, WorkerThenOtherVisualizer, TwoWorkersAndAJoiningThread };

class HangProbe : public ::testing::TestWithParam<VHostDesign> {};

TEST_P(HangProbe, EveryRenderingFinishes) {
    NTestEnvironment::RequireDot();
    NTestEnvironment::VRenderEnvironment environment;
    NTestEnvironment::VScratchDir output("out");
    VCountingWindow window;
    ForegroundOrSkip(window);
    constexpr int kRuns = 10;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s * kRuns;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        if (!done) {
            std::fputs("HangProbe: the renderings did not finish; the threads wait on each other\n", stderr);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    });
    auto chain = NSampleDocs::MakeChainDoc();
    auto otherChain = NSampleDocs::MakeChainDoc();
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        VLumivarImpl worked(L"ping -n 2 127.0.0.1 > nul & dot", *chain.pVariant, *chain.pSession);
        VLumivarImpl other(L"dot", *otherChain.pVariant, *otherChain.pSession);
        const auto render = [&](VLumivarImpl& lumivar, const char* name) {
            const std::wstring image = (output.Path() / name).wstring();
            return lumivar.Render(image.c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
        };
        bool first = false;
        bool second = false;
        std::thread worker([&] { first = render(worked, "worker.png"); });
        std::thread secondWorker;
        std::this_thread::sleep_for(300ms);
        switch (GetParam()) {
            case VHostDesign::WorkerThenSameVisualizer:
                second = render(worked, "ui.png");
                break;
            case VHostDesign::WorkerThenOtherVisualizer:
                second = render(other, "ui.png");
                break;
            case VHostDesign::TwoWorkersAndAJoiningThread:
                secondWorker = std::thread([&] { second = render(worked, "second.png"); });
                secondWorker.join();
                break;
        }
        worker.join();
        EXPECT_TRUE(first);
        EXPECT_TRUE(second);
        if (GetParam() == VHostDesign::TwoWorkersAndAJoiningThread) {
            EXPECT_EQ(VCountingWindow::TimesDisabled(), 0) << "a worker disabled another thread's window";
        }
        EXPECT_TRUE(IsWindowEnabled(window.Handle()));
        VCountingWindow::ResetCount();
    }
    done = true;
    watchdog.join();
}

INSTANTIATE_TEST_SUITE_P(Designs, HangProbe,
                         ::testing::Values(VHostDesign::WorkerThenSameVisualizer,
                                           VHostDesign::WorkerThenOtherVisualizer,
                                           VHostDesign::TwoWorkersAndAJoiningThread),
                         [](const auto& info) {
                             switch (info.param) {
                                 case VHostDesign::WorkerThenSameVisualizer:
                                     return std::string("WorkerThenSameVisualizer");
                                 case VHostDesign::WorkerThenOtherVisualizer:
                                     return std::string("WorkerThenOtherVisualizer");
                                 case VHostDesign::TwoWorkersAndAJoiningThread:
                                     break;
                             }
                             return std::string("TwoWorkersAndAJoiningThread");
                         });

// The interpreter looks for a program in the current directory before the
// search path unless its environment holds NoDefaultCurrentDirectoryInExePath.
TEST(WindowsHost, ADotBatchFileInTheCurrentDirectoryIsNotRun) {
    if (UnderWine()) {
        GTEST_SKIP() << "Wine's cmd ignores NoDefaultCurrentDirectoryInExePath and searches the current "
                        "directory first";
    }
    NTestEnvironment::RequireDot();
    NTestEnvironment::VRenderEnvironment environment;
    NTestEnvironment::VScratchDir work("work");
    const std::filesystem::path marker = work.Path() / "planted-ran";
    NTestEnvironment::WriteFile(work.Path() / "dot.bat", "@type nul > \"" + marker.string() + "\"\r\n");
    wchar_t previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(work.Path().c_str()));
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    const std::filesystem::path image = work.Path() / "chain.png";
    const bool rendered = lumivar.Render(Wide(image.string()).c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(rendered);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(NTestEnvironment::ReadFile(image).substr(0, 4), "\x89PNG");
}

// A Greek temporary directory and output name, as the layout tool's
// narrow main receives them (the bridge built with a narrow main here, the
// layout tool on the search path elsewhere).
struct VNarrowTool {
#if defined(LUMIVAR_NARROW_BRIDGE_DIR)
    NTestEnvironment::VScopedEnv path{
        "PATH",
        NTestEnvironment::Utf8(std::filesystem::absolute(LUMIVAR_NARROW_BRIDGE_DIR).make_preferred().wstring()) + ";" +
            std::getenv("PATH")};
#endif
    NTestEnvironment::VRenderEnvironment environment;
    std::filesystem::path greekTemp = environment.TempDir() / L"\u03a9\u03bc\u03ad\u03b3\u03b1 dir \u00fc \u20ac";
    bool made = std::filesystem::create_directory(greekTemp);
    NTestEnvironment::VScopedEnv tmp{"TMP", NTestEnvironment::Utf8(greekTemp.wstring())};
    NTestEnvironment::VScratchDir output{"out"};
    NSampleDocs::VChainDoc chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar{L"dot", *chain.pVariant, *chain.pSession};

    bool Render(const std::filesystem::path& image) {
        return lumivar.Render(image.wstring().c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
    }
};

TEST(WindowsHost, ANarrowArgumentToolGetsPathsItsCodePageCannotHold) {
    NTestEnvironment::RequireDot();
    VNarrowTool fixture;
    ASSERT_TRUE(fixture.made);
    ASSERT_NE(fixture.lumivar.mTempDir.find(L"\u03a9"), std::wstring::npos);
    const std::filesystem::path image = fixture.output.Path() / L"seat \u03a9.png";
    NTestEnvironment::VLogCapture log;
    EXPECT_TRUE(fixture.Render(image));
    EXPECT_EQ(NTestEnvironment::ReadFile(image).substr(0, 4), "\x89PNG");
    EXPECT_EQ(fixture.lumivar.mNodeGeometry.size(), 3u);
    EXPECT_TRUE(log.Entries().empty()) << NTestEnvironment::Utf8(log.Entries()[0].text);
    // Nothing of the rendering is left but the lock file, and no file under
    // a mangled name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fixture.greekTemp), {}), 1);
    EXPECT_TRUE(std::filesystem::exists(fixture.greekTemp / "lumivar.lock"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(fixture.output.Path()), {}), 1);
}

// The empty file made for an output name the code page cannot hold goes
// again when no image was written into it; a file that was there stays.
TEST(WindowsHost, AFailedRenderingLeavesNoFileMadeForAShortName) {
    VNarrowTool fixture;
    fixture.lumivar.mLayoutTool = L"lumivar-no-such-tool";
    const std::filesystem::path image = fixture.output.Path() / L"\u03a9fail.png";
    EXPECT_TRUE(fixture.Render(image));
    EXPECT_FALSE(std::filesystem::exists(image));
    NTestEnvironment::WriteFile(image, "old image");
    EXPECT_TRUE(fixture.Render(image));
    EXPECT_EQ(NTestEnvironment::ReadFile(image), "old image");
}

// An output in a directory that does not exist has no short name: refused
// by name, before anything runs.
TEST(WindowsHost, APathWithNeitherFormIsRefusedByName) {
    VNarrowTool fixture;
    const std::filesystem::path image = fixture.output.Path() / L"\u03a9 missing" / L"seat.png";
    NTestEnvironment::VLogCapture log;
    EXPECT_FALSE(fixture.Render(image));
    EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, {L"has no short name", image.wstring()}));
    EXPECT_TRUE(std::filesystem::is_empty(fixture.greekTemp));
    EXPECT_TRUE(std::filesystem::is_empty(fixture.output.Path()));
}

// A command's error output is read through a pipe: no file of it appears in
// the temporary directory while the command runs, and much of it does not
// hold the command up.
TEST(WindowsHost, ErrorOutputLeavesNoFileAndMuchOfItDoesNotStall) {
    NTestEnvironment::VRenderEnvironment environment;
    NTestEnvironment::VScratchDir scratch("err");
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    const std::filesystem::path listing = scratch.Path() / "listing.txt";
    EXPECT_TRUE(lumivar.ExecuteCommand(
        (L"dir /b /a \"" + environment.TempDir().wstring() + L"\" > \"" + listing.wstring() + L"\"").c_str()));
    EXPECT_EQ(NTestEnvironment::ReadFile(listing), "");

    std::string lines;
    for (int i = 0; i < 200000; ++i) {
        lines += "line " + std::to_string(i) + "\r\n";
    }
    const std::filesystem::path big = scratch.Path() / "big.txt";
    NTestEnvironment::WriteFile(big, lines);
    NTestEnvironment::VLogCapture log;
    EXPECT_TRUE(lumivar.ExecuteCommand((L"type \"" + big.wstring() + L"\" 1>&2 & exit 3").c_str()));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_NE(log.Entries()[0].text.find(L"exit status 3"), std::wstring::npos);
    EXPECT_NE(log.Entries()[0].text.find(L"\nline 199999"), std::wstring::npos);
}

// Puts `replacement` in the place of what the loaded module `importer` calls
// for its import `function`, for the scope: as the system call failing would.
class VImportPatch {
public:
    VImportPatch(const wchar_t* importer, const char* function, void* replacement) {
        auto* pBase = reinterpret_cast<BYTE*>(GetModuleHandleW(importer));
        if (pBase == nullptr) {
            return;
        }
        const auto* pHeaders = reinterpret_cast<const IMAGE_NT_HEADERS*>(
            pBase + reinterpret_cast<const IMAGE_DOS_HEADER*>(pBase)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = pHeaders->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* pDll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(pBase + imports.VirtualAddress);
             pDll->Name != 0 && mpSlot == nullptr; ++pDll) {
            auto* pName = reinterpret_cast<const IMAGE_THUNK_DATA*>(pBase + pDll->OriginalFirstThunk);
            auto* pSlot = reinterpret_cast<IMAGE_THUNK_DATA*>(pBase + pDll->FirstThunk);
            for (; pName->u1.AddressOfData != 0; ++pName, ++pSlot) {
                if (!IMAGE_SNAP_BY_ORDINAL(pName->u1.Ordinal) &&
                    std::strcmp(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(pBase + pName->u1.AddressOfData)->Name,
                                function) == 0) {
                    mpSlot = &pSlot->u1.Function;
                    mOriginal = Swap(reinterpret_cast<ULONGLONG>(replacement));
                    break;
                }
            }
        }
    }
    ~VImportPatch() {
        if (mpSlot != nullptr) {
            Swap(mOriginal);
        }
    }
    VImportPatch(const VImportPatch&) = delete;
    VImportPatch& operator=(const VImportPatch&) = delete;

    bool Applied() const { return mpSlot != nullptr; }

private:
    ULONGLONG Swap(ULONGLONG value) {
        DWORD protection = 0;
        VirtualProtect(mpSlot, sizeof *mpSlot, PAGE_READWRITE, &protection);
        const ULONGLONG previous = *mpSlot;
        *mpSlot = value;
        VirtualProtect(mpSlot, sizeof *mpSlot, protection, &protection);
        return previous;
    }
    ULONGLONG* mpSlot = nullptr;
    ULONGLONG mOriginal = 0;
};

BOOL WINAPI RefuseJobAssignment(HANDLE, HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// A host inside a job that allows no nested one (AssignProcessToJobObject
// fails): each command still runs, without a job of its own, which is logged
// once; the time limit still ends the interpreter.
TEST(WindowsHost, CommandsRunWhereNoJobOfTheirOwnCanBeHad) {
    const VImportPatch refused(L"liblumivar_platform.dll", "AssignProcessToJobObject",
                               reinterpret_cast<void*>(&RefuseJobAssignment));
    ASSERT_TRUE(refused.Applied());
    NTestEnvironment::VRenderEnvironment environment;
    NTestEnvironment::VScratchDir scratch("job");
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    NTestEnvironment::VLogCapture log;
    for (const char* name : {"first", "second"}) {
        EXPECT_TRUE(lumivar.ExecuteCommand(NTestEnvironment::TouchCommand(scratch.Path() / name).c_str()));
        EXPECT_TRUE(std::filesystem::exists(scratch.Path() / name)) << name;
    }
    EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, {L"without a job object of their own (system error 5"}));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, Logging::Warning);

    NTestEnvironment::VScopedEnv limit("LUMIVAR_COMMAND_TIMEOUT", std::string("1"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(lumivar.ExecuteCommand(NTestEnvironment::SleepCommand(3).c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_NE(log.Entries()[1].text.find(L"time limit of 1 seconds"), std::wstring::npos);
}

}  // namespace
#endif

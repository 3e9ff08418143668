// The component in a Windows host beside other programs: the foreground
// window of another process, two processes rendering in one temporary
// directory, and what the command interpreter makes of the command lines.
#if defined(_WIN32) && defined(LUMIVAR_CLI)
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScratchDir.h"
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

#define ForegroundOrSkip(window)                                                      \
    if (!(window).MakeForeground()) {                                                 \
        GTEST_SKIP() << "this system makes no window of the test the foreground window"; \
    }

// lumivar.exe rendering an example as another program, started without
// waiting; ended when the object goes.
class VOtherProgram {
public:
    explicit VOtherProgram(const std::string& layoutTool, const std::filesystem::path& image) {
        std::wstring line = L"\"" + Wide(LUMIVAR_CLI) + L"\" render \"" + Wide(LUMIVAR_EXAMPLES) +
                            L"/body-controller.json\" --state-group Session -o \"" + image.wstring() +
                            L"\" --layout-tool \"" + Wide(layoutTool) + L"\"";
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
            const DWORD result = MsgWaitForMultipleObjects(1, &mInfo.hProcess, FALSE,
                                                           static_cast<DWORD>(left.count()), QS_ALLINPUT);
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
    ASSERT_TRUE(other.WaitDispatching(120s));
    EXPECT_EQ(other.ExitCode(), 0u);
    EXPECT_EQ(VCountingWindow::TimesDisabled(), 0);
    EXPECT_TRUE(IsWindowEnabled(window.Handle()));
    EXPECT_EQ(NTestEnvironment::ReadFile(output.Path() / "other.png").substr(0, 4), "\x89PNG");
}

// The other program renders (its layout tool takes two seconds) and holds
// the rendering's turn; this process, whose window is the foreground window,
// starts a rendering in the same temporary directory and waits for its
// turn. Both renderings end; neither waits on the other's thread.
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
    const bool rendered =
        lumivar.Render(Wide(image.string()).c_str(), L"png", 96, L"", 0, false, nullptr, nullptr);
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

}  // namespace
#endif

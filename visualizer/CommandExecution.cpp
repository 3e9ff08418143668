// Runs command lines through the command interpreter while the host's
// user-interface thread keeps dispatching its messages.
#include <array>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "visualizer/VLumivarImpl.h"

namespace {

// "/C ", the command and its NUL must fit.
constexpr std::size_t kCommandLineCapacity = 4096;
constexpr std::wstring_view kCommandPrefix = L"/C ";
constexpr std::size_t kMaxCommandLength = kCommandLineCapacity - kCommandPrefix.size() - 1;

// Closes a process or thread handle when it goes out of scope.
class VHandleCloser {
public:
    explicit VHandleCloser(HANDLE handle) : mHandle(handle) {}
    ~VHandleCloser() {
        if (mHandle != nullptr) {
            CloseHandle(mHandle);
        }
    }
    VHandleCloser(const VHandleCloser&) = delete;
    VHandleCloser& operator=(const VHandleCloser&) = delete;

private:
    HANDLE mHandle;
};

// Disables the foreground window while a command runs and enables it again
// afterwards, unless it was disabled already or has gone meanwhile.
class VForegroundWindowLock {
public:
    VForegroundWindowLock() : mWindow(GetForegroundWindow()) {
        if (IsWindow(mWindow)) {
            if (IsWindowEnabled(mWindow)) {
                EnableWindow(mWindow, FALSE);
            } else {
                mFoundDisabled = true;
            }
        }
    }
    ~VForegroundWindowLock() {
        if (!mFoundDisabled && IsWindow(mWindow)) {
            EnableWindow(mWindow, TRUE);
        }
    }
    VForegroundWindowLock(const VForegroundWindowLock&) = delete;
    VForegroundWindowLock& operator=(const VForegroundWindowLock&) = delete;

private:
    HWND mWindow;
    bool mFoundDisabled = false;
};

// Waits for the process to end, dispatching the thread's messages whenever
// input arrives.
void WaitDispatchingMessages(HANDLE process) {
    WaitForInputIdle(process, 10000);
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, 0xFF);
        if (result == WAIT_OBJECT_0) {
            return;
        }
        if (result == WAIT_OBJECT_0 + 1) {
            SetCursor(LoadCursorW(nullptr, IDC_WAIT));
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        } else if (result == WAIT_FAILED) {
            // Nothing is left to wait on.
            return;
        }
    }
}

}  // namespace

void LogMessage(std::wostringstream* message, const char* file, unsigned long line, unsigned long code,
                Logging::VLevel level) {
    const std::unique_ptr<std::wostringstream> pMessage(message);
    if (!Logging::LoggingIsInitialized()) {
        return;
    }
    *pMessage << std::endl;
    Logging::Log(file, line, code, level, pMessage->str().c_str());
}

bool VLumivarImpl::ExecuteCommand(const wchar_t* command) {
    if (command != nullptr) {
        NPlatform::EchoLine(command);
    }

    const wchar_t* pComSpec = _wgetenv(L"ComSpec");
    if (pComSpec == nullptr) {
        auto* pMessage = new std::wostringstream;
        *pMessage << L"The path to the windows commandline interpreter (cmd.exe) was not found!";
        *pMessage << L" To solve this problem, please add the environment variable 'ComSpec'";
        *pMessage << L" to your windows environment variables and set as its value, the path to cmd.exe.";
        LogMessage(pMessage, __FILE__, __LINE__, 1, static_cast<Logging::VLevel>(0));
        return false;
    }
    const std::wstring interpreter = pComSpec;

    if (command == nullptr || *command == L'\0') {
        return false;
    }
    const std::wstring_view commandText = command;
    if (commandText.size() > kMaxCommandLength) {
        return false;
    }

    const VForegroundWindowLock windowLock;

    std::array<wchar_t, kCommandLineCapacity> commandLine{};
    kCommandPrefix.copy(commandLine.data(), kCommandPrefix.size());
    commandText.copy(commandLine.data() + kCommandPrefix.size(), commandText.size());

    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof(startupInfo);
    PROCESS_INFORMATION processInfo{};
    const BOOL created = CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startupInfo,
                                        &processInfo);
    if (!created) {
        return false;
    }
    // Declared thread first so that the process handle is closed first.
    const VHandleCloser threadCloser(processInfo.hThread);
    const VHandleCloser processCloser(processInfo.hProcess);
    WaitDispatchingMessages(processInfo.hProcess);
    return true;
}

// Runs command lines through the command interpreter while the host's
// user-interface thread keeps dispatching its messages.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/CommandProcess.h"
#include "platform/Console.h"
#include "platform/MessageWait.h"
#include "platform/Win32.h"
#include "visualizer/LogCodes.h"
#include "visualizer/VLumivarImpl.h"

namespace {

// "/C ", the command, the pair of quotes a command may get around it and the
// NUL must fit.
constexpr std::wstring_view kCommandPrefix = L"/C ";
constexpr std::size_t kMaxCommandLength = 4092;
constexpr std::size_t kCommandLineCapacity = kCommandPrefix.size() + 1 + kMaxCommandLength + 1 + 1;

// The foreground window when the calling thread owns it, else null.
// Another program's window is not this host's to disable, and disabling or
// enabling a window of another thread sends it a message and waits until
// that thread has handled it: a user-interface thread that waits for this
// rendering meanwhile (or joins this thread) would never return.
HWND OwnForegroundWindow() {
    const HWND window = GetForegroundWindow();
    if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        return nullptr;
    }
    return window;
}

// Disables the host's foreground window while a command runs and enables it
// again afterwards, unless it was disabled already or has gone meanwhile.
class VForegroundWindowLock {
public:
    VForegroundWindowLock() : mWindow(OwnForegroundWindow()) {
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

// The environment variable that sets a time limit for each command, in
// seconds; unset, empty, zero or malformed: none.
constexpr const wchar_t* kTimeLimitVariable = L"LUMIVAR_COMMAND_TIMEOUT";

using VClock = std::chrono::steady_clock;

}  // namespace

// Digits with an optional fraction ("2", "0.5"); at most about 24 days.
std::optional<std::chrono::milliseconds> CommandTimeLimit() {
    const wchar_t* pText = _wgetenv(kTimeLimitVariable);
    if (pText == nullptr) {
        return std::nullopt;
    }
    constexpr double kMaxSeconds = 2000000.0;
    double seconds = 0.0;
    double scale = 0.0;  // nonzero after the full stop
    bool digits = false;
    for (const wchar_t* p = pText; *p != L'\0'; ++p) {
        if (*p >= L'0' && *p <= L'9') {
            digits = true;
            if (scale == 0.0) {
                seconds = seconds * 10.0 + (*p - L'0');
            } else {
                scale /= 10.0;
                seconds += (*p - L'0') * scale;
            }
            if (seconds > kMaxSeconds) {
                seconds = kMaxSeconds;
            }
        } else if (*p == L'.' && scale == 0.0) {
            scale = 1.0;
        } else {
            return std::nullopt;
        }
    }
    const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
    if (!digits || limit.count() <= 0) {
        return std::nullopt;
    }
    return limit;
}

void ReportTurnTimeout(const std::wstring& lockFile, std::chrono::milliseconds limit) {
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The rendering did not get its turn within the time limit of "
              << static_cast<double>(limit.count()) / 1000.0 << L" seconds (" << kTimeLimitVariable
              << L"): another rendering holds the lock file " << lockFile;
    LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kCommandFailed, Logging::Error);
}

namespace {

// Waits for the process to end, dispatching the thread's messages whenever
// input arrives; false when the deadline passed first.
bool WaitDispatchingMessages(HANDLE process, std::optional<VClock::time_point> deadline) {
    WaitForInputIdle(process, 10000);
    for (;;) {
        DWORD timeout = INFINITE;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - VClock::now());
            if (left.count() <= 0) {
                return false;
            }
            timeout = static_cast<DWORD>(std::min<long long>(left.count(), INFINITE - 1));
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, timeout, 0xFF);
        if (result == WAIT_OBJECT_0) {
            return true;
        }
        if (result == WAIT_OBJECT_0 + 1) {
            NPlatform::DispatchWaitingMessages();
        } else if (result == WAIT_FAILED) {
            // Nothing is left to wait on.
            return true;
        }
    }
}

// Waits, without dispatching messages, for a process that has been ended.
void WaitForEnd(HANDLE process) {
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, 0) == WAIT_TIMEOUT) {
    }
}

// Logs a command whose interpreter could not be started, with the system's
// error code, so that a rendering of which nothing ran is told from one whose
// tool ran and wrote nothing.
void ReportStartFailure(const wchar_t* command, const std::wstring& interpreter, unsigned long error) {
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The command interpreter " << interpreter << L" could not be started (system error " << error
              << L"): " << command;
    LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kCommandFailed, Logging::Error);
}

// Logs, once per process, that commands run without a process tree of their
// own, so that what the time limit leaves running is explained.
void ReportRunWithoutTree(unsigned long error) {
    static std::atomic<bool> sReported{false};
    if (sReported.exchange(true)) {
        return;
    }
    auto* pMessage = new std::wostringstream;
    *pMessage << L"The commands run without a job object of their own (system error " << error
              << L"; the host's job allows no nested one): the time limit ends the command interpreter alone, "
                 L"and what it started may go on running";
    LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kCommandFailed, Logging::Warning);
}

// Logs a command that failed, was ended by a signal or by the time limit,
// with its command line and the last lines it wrote to standard error; true
// when it did.
bool ReportFailure(const wchar_t* command, const NPlatform::VCommandOutcome& outcome,
                   std::optional<std::chrono::milliseconds> timedOutAfter) {
    const bool failed = timedOutAfter || outcome.end != NPlatform::VCommandOutcome::VEnd::Exited || outcome.code != 0;
    if (!failed) {
        return false;
    }
    auto* pMessage = new std::wostringstream;
    if (timedOutAfter) {
        *pMessage << L"The command was ended after its time limit of "
                  << static_cast<double>(timedOutAfter->count()) / 1000.0 << L" seconds (" << kTimeLimitVariable
                  << L"): ";
    } else if (outcome.end == NPlatform::VCommandOutcome::VEnd::Signalled) {
        *pMessage << L"The command was ended by signal " << outcome.code << L": ";
    } else if (outcome.end == NPlatform::VCommandOutcome::VEnd::Exited) {
        *pMessage << L"The command failed with exit status " << outcome.code << L": ";
    } else {
        *pMessage << L"The command's end could not be learnt: ";
    }
    *pMessage << command;
    if (!outcome.errorTail.empty()) {
        *pMessage << L'\n' << outcome.errorTail;
    }
    LogMessage(pMessage, __FILE__, __LINE__, NLogCodes::kCommandFailed, Logging::Error);
    return true;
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
    mLastCommandFailed = true;
    if (command != nullptr) {
        NPlatform::EchoLine(command);
    }

    const wchar_t* pComSpec = _wgetenv(L"ComSpec");
    if (pComSpec == nullptr) {
        // Logged whole: the text ends as this system's logs expect.
        if (Logging::LoggingIsInitialized()) {
            Logging::Log(__FILE__, __LINE__, NLogCodes::kMissingInterpreter, static_cast<Logging::VLevel>(0),
                         NPlatform::MissingInterpreterMessage());
        }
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

    // Given "/C" and a line that begins with a quote, the interpreter removes
    // that quote and the line's last one: a quoted tool path ("C:\Program
    // Files\...\dot.exe") would lose its quotes. One more pair around the
    // whole line is what it removes then; every other line goes as it is.
    std::array<wchar_t, kCommandLineCapacity> commandLine{};
    wchar_t* pEnd = commandLine.data() + kCommandPrefix.copy(commandLine.data(), kCommandPrefix.size());
    const bool quoteWhole = commandText.front() == L'"';
    if (quoteWhole) {
        *pEnd++ = L'"';
    }
    pEnd += commandText.copy(pEnd, commandText.size());
    if (quoteWhole) {
        *pEnd = L'"';
    }

    // Null input and output, captured error output, and one process tree
    // that is ended whole (NPlatform::VCommandProcess).
    NPlatform::VCommandProcess process;
    if (!process.Start(interpreter, commandLine.data())) {
        ReportStartFailure(command, interpreter, process.StartError());
        return false;
    }
    if (!process.RunsAsATree()) {
        ReportRunWithoutTree(process.TreeError());
    }
    const std::optional<std::chrono::milliseconds> limit = CommandTimeLimit();
    std::optional<VClock::time_point> deadline;
    if (limit) {
        deadline = VClock::now() + *limit;
    }
    std::optional<std::chrono::milliseconds> timedOutAfter;
    if (!WaitDispatchingMessages(process.Process(), deadline)) {
        process.Terminate();
        WaitForEnd(process.Process());
        timedOutAfter = limit;
    }
    mLastCommandFailed = ReportFailure(command, process.Outcome(), timedOutAfter);
    return true;
}

// Command runs on Windows: the interpreter starts suspended, joins a job
// object that ends every process in it when its last handle closes
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE: also when the host itself ends), and
// only then runs; where it cannot join one, it runs without. Standard input
// and output are the NUL device; standard error goes into a pipe of this run
// that a thread of its own reads.
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>
#include <string_view>
#include <thread>

#include "platform/CommandProcess.h"
#include "platform/Win32.h"
#include "platform/common/CommandOutput.h"

namespace {

// A handle closed when it goes out of scope or is replaced.
class VOwnedHandle {
public:
    VOwnedHandle() = default;
    ~VOwnedHandle() { Reset(); }
    VOwnedHandle(const VOwnedHandle&) = delete;
    VOwnedHandle& operator=(const VOwnedHandle&) = delete;

    HANDLE Get() const { return mHandle; }
    bool Valid() const { return mHandle != nullptr && mHandle != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE handle = nullptr) {
        if (Valid()) {
            CloseHandle(mHandle);
        }
        mHandle = handle;
    }

private:
    HANDLE mHandle = nullptr;
};

std::atomic<unsigned long> gErrorPipeCounter{0};

// The command's standard error, read through a pipe as it is written, so
// that a command writing much never waits for a reader and no file is left
// anywhere. The tail of it is kept. A reader thread takes what the pipe
// holds and otherwise sleeps on an event that ends it, looking again every
// few milliseconds; it never waits inside a read, so that a process the
// command left running, which may hold the pipe open, cannot keep it
// (cancelling a pending pipe read is not to be relied on under Wine).
class VErrorPipe {
public:
    VErrorPipe() = default;
    ~VErrorPipe() { Finish(); }
    VErrorPipe(const VErrorPipe&) = delete;
    VErrorPipe& operator=(const VErrorPipe&) = delete;

    // Makes the pipe and starts the reader; the write end, inheritable, for
    // the command. Invalid when it cannot be had.
    HANDLE Open(SECURITY_ATTRIBUTES& inheritable) {
        const std::wstring name = L"\\\\.\\pipe\\lumivar-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(gErrorPipeCounter.fetch_add(1)) + L"-err";
        mRead.Reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                     65536, 0, nullptr));
        mStopEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!mRead.Valid() || !mStopEvent.Valid()) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE write = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr);
        if (write == INVALID_HANDLE_VALUE) {
            return INVALID_HANDLE_VALUE;
        }
        try {
            mReader = std::thread([this] { Read(); });
        } catch (...) {
            CloseHandle(write);
            return INVALID_HANDLE_VALUE;
        }
        return write;
    }

    // Ends the reading once what is in the pipe now is read; the tail of
    // everything read.
    std::string Finish() {
        if (mReader.joinable()) {
            SetEvent(mStopEvent.Get());
            mReader.join();
        }
        return mTail;
    }

private:
    static constexpr DWORD kLookAgainMs = 10;

    // Reads what the pipe holds now; false when every writer has closed it
    // and nothing is left.
    bool TakeWhatIsThere() {
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(mRead.Get(), nullptr, 0, nullptr, &available, nullptr)) {
                return false;
            }
            if (available == 0) {
                return true;
            }
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(mRead.Get(), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) {
                return false;
            }
            mTail.append(buffer, got);
            if (mTail.size() > NPlatformCommon::kErrorTailBytes) {
                mTail.erase(0, mTail.size() - NPlatformCommon::kErrorTailBytes);
            }
        }
    }

    void Read() {
        while (TakeWhatIsThere()) {
            if (WaitForSingleObject(mStopEvent.Get(), kLookAgainMs) != WAIT_TIMEOUT) {
                TakeWhatIsThere();
                return;
            }
        }
    }

    VOwnedHandle mRead;
    VOwnedHandle mStopEvent;
    std::thread mReader;
    std::string mTail;
};

// The host's environment for the interpreter, with
// NoDefaultCurrentDirectoryInExePath set, so that the interpreter looks for
// a program along PATH and by its full name only, never in the current
// directory first (where a planted dot.bat would run instead of the tool).
// A value the host set itself is kept. Empty when the host's cannot be read.
std::wstring InterpreterEnvironment() {
    constexpr std::wstring_view kVariable = L"NoDefaultCurrentDirectoryInExePath=";
    wchar_t* const pBlock = GetEnvironmentStringsW();
    if (pBlock == nullptr) {
        return {};
    }
    std::wstring environment;
    bool set = false;
    for (const wchar_t* pEntry = pBlock; *pEntry != L'\0'; pEntry += std::wcslen(pEntry) + 1) {
        const std::wstring_view entry = pEntry;
        set = set || (entry.size() >= kVariable.size() &&
                      CompareStringOrdinal(entry.data(), static_cast<int>(kVariable.size()), kVariable.data(),
                                           static_cast<int>(kVariable.size()), TRUE) == CSTR_EQUAL);
        environment.append(entry);
        environment.push_back(L'\0');
    }
    FreeEnvironmentStringsW(pBlock);
    if (!set) {
        environment.append(kVariable);
        environment += L"1";
        environment.push_back(L'\0');
    }
    environment.push_back(L'\0');
    return environment;
}

}  // namespace

namespace NPlatform {

const wchar_t* MissingInterpreterMessage() {
    return L"The path to the windows commandline interpreter (cmd.exe) was not found!"
           L" To solve this problem, please add the environment variable 'ComSpec'"
           L" to your windows environment variables and set as its value, the path to cmd.exe.\n";
}

struct VCommandProcess::VState {
    VOwnedHandle job;
    VOwnedHandle process;
    VOwnedHandle thread;
    VOwnedHandle null;
    VErrorPipe errorPipe;
    unsigned long startError = 0;
    unsigned long treeError = 0;
};

VCommandProcess::VCommandProcess() : mpState(std::make_unique<VState>()) {}

VCommandProcess::~VCommandProcess() {
    // The process handle first, then the thread's; closing the job ends
    // what is left of the tree.
    mpState->process.Reset();
    mpState->thread.Reset();
    mpState->job.Reset();
}

bool VCommandProcess::Start(const std::wstring& interpreter, wchar_t* pCommandLine) {
    mpState->startError = 0;
    if (mpState->process.Valid() || pCommandLine == nullptr) {
        return false;
    }
    // Taken right after the call that failed, before a close can replace it.
    const auto failed = [this] {
        mpState->startError = GetLastError();
        return false;
    };
    mpState->job.Reset(CreateJobObjectW(nullptr, nullptr));
    if (!mpState->job.Valid()) {
        return failed();
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(mpState->job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return failed();
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    mpState->null.Reset(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!mpState->null.Valid()) {
        return failed();
    }
    VOwnedHandle error;  // the command's end; this process keeps none
    error.Reset(mpState->errorPipe.Open(inheritable));
    if (!error.Valid()) {
        return failed();
    }

    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof(startupInfo);
    startupInfo.dwFlags = STARTF_USESTDHANDLES;
    startupInfo.hStdInput = mpState->null.Get();
    startupInfo.hStdOutput = mpState->null.Get();
    startupInfo.hStdError = error.Get();
    std::wstring environment = InterpreterEnvironment();
    PROCESS_INFORMATION processInfo{};
    if (!CreateProcessW(interpreter.c_str(), pCommandLine, nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startupInfo, &processInfo)) {
        return failed();
    }
    mpState->process.Reset(processInfo.hProcess);
    mpState->thread.Reset(processInfo.hThread);
    if (!AssignProcessToJobObject(mpState->job.Get(), processInfo.hProcess)) {
        // A host inside a job that allows no nested one: the command runs
        // without a job, so that the host still renders; Terminate then
        // ends the interpreter alone.
        mpState->treeError = GetLastError();
        mpState->job.Reset();
    }
    ResumeThread(processInfo.hThread);
    return true;
}

unsigned long VCommandProcess::StartError() const {
    return mpState->startError;
}

HANDLE VCommandProcess::Process() const {
    return mpState->process.Valid() ? mpState->process.Get() : nullptr;
}

void VCommandProcess::Terminate() {
    if (mpState->job.Valid()) {
        TerminateJobObject(mpState->job.Get(), 1);
    } else if (mpState->process.Valid()) {
        TerminateProcess(mpState->process.Get(), 1);
    }
}

bool VCommandProcess::RunsAsATree() const {
    return mpState->treeError == 0;
}

unsigned long VCommandProcess::TreeError() const {
    return mpState->treeError;
}

VCommandOutcome VCommandProcess::Outcome() const {
    VCommandOutcome outcome;
    DWORD code = STILL_ACTIVE;
    if (!mpState->process.Valid() || !GetExitCodeProcess(mpState->process.Get(), &code) || code == STILL_ACTIVE) {
        return outcome;
    }
    outcome.end = VCommandOutcome::VEnd::Exited;
    outcome.code = code;

    const std::string tail = mpState->errorPipe.Finish();
    if (!tail.empty()) {
        outcome.errorTail = NPlatformCommon::LastLines(tail);
    }
    return outcome;
}

}  // namespace NPlatform

// Command runs on Windows: the interpreter starts suspended, joins a job
// object that ends every process in it when its last handle closes
// (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE: also when the host itself ends), and
// only then runs. Standard input and output are the NUL device; standard
// error goes to a temporary file of this run that deletes itself when closed.
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>
#include <string_view>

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

std::atomic<unsigned long> gErrorFileCounter{0};

// A fresh file for the command's standard error in the user's temporary
// directory; CREATE_NEW, so that nothing planted there is opened.
HANDLE CreateErrorFile(SECURITY_ATTRIBUTES& inheritable) {
    wchar_t directory[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH) {
        return INVALID_HANDLE_VALUE;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring path = std::wstring(directory, length) + L"lumivar-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(gErrorFileCounter.fetch_add(1)) + L".err";
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                                        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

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

struct VCommandProcess::VState {
    VOwnedHandle job;
    VOwnedHandle process;
    VOwnedHandle thread;
    VOwnedHandle null;
    VOwnedHandle error;
    unsigned long startError = 0;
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
    mpState->error.Reset(CreateErrorFile(inheritable));
    if (!mpState->error.Valid()) {
        return failed();
    }

    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof(startupInfo);
    startupInfo.dwFlags = STARTF_USESTDHANDLES;
    startupInfo.hStdInput = mpState->null.Get();
    startupInfo.hStdOutput = mpState->null.Get();
    startupInfo.hStdError = mpState->error.Get();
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
        mpState->startError = GetLastError();
        // Never run a command that could not be ended whole.
        TerminateProcess(processInfo.hProcess, 1);
        WaitForSingleObject(processInfo.hProcess, INFINITE);
        mpState->process.Reset();
        mpState->thread.Reset();
        return false;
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
    }
}

VCommandOutcome VCommandProcess::Outcome() const {
    VCommandOutcome outcome;
    DWORD code = STILL_ACTIVE;
    if (!mpState->process.Valid() || !GetExitCodeProcess(mpState->process.Get(), &code) || code == STILL_ACTIVE) {
        return outcome;
    }
    outcome.end = VCommandOutcome::VEnd::Exited;
    outcome.code = code;

    LARGE_INTEGER size{};
    if (GetFileSizeEx(mpState->error.Get(), &size) && size.QuadPart > 0) {
        LARGE_INTEGER start{};
        start.QuadPart = std::max<LONGLONG>(0, size.QuadPart - static_cast<LONGLONG>(NPlatformCommon::kErrorTailBytes));
        std::string bytes(static_cast<std::size_t>(size.QuadPart - start.QuadPart), '\0');
        DWORD read = 0;
        if (SetFilePointerEx(mpState->error.Get(), start, nullptr, FILE_BEGIN) &&
            ReadFile(mpState->error.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
            bytes.resize(read);
            outcome.errorTail = NPlatformCommon::LastLines(bytes);
        }
    }
    return outcome;
}

}  // namespace NPlatform

// Child processes on Windows: CreateProcessW with a command line quoted as
// the C runtime splits it, standard streams redirected to files (or to a
// pipe nobody reads), a UTF-16 environment block with the changes applied.
// A child inherits its own three standard handles and nothing else: runs
// start from several threads at once, and a child holding another run's
// output files open would keep that run from removing them.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RunChild.h"
#include "tests/support/windows/WideText.h"

namespace NTestEnvironment {

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring UpperName(std::wstring name) {
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towupper(c); });
    return name;
}

// The test's environment with the changes; names compare without case.
std::wstring EnvironmentBlock(const VEnvChanges& changes) {
    std::vector<std::wstring> changed;
    for (const auto& entry : changes) {
        changed.push_back(UpperName(WideFromUtf8(entry.first)));
    }
    std::wstring block;
    if (wchar_t* pStrings = GetEnvironmentStringsW()) {
        for (const wchar_t* p = pStrings; *p != L'\0'; p += std::wcslen(p) + 1) {
            const std::wstring entry(p);
            const std::size_t equals = entry.find(L'=', 1);
            const std::wstring name = UpperName(entry.substr(0, equals));
            if (std::find(changed.begin(), changed.end(), name) == changed.end()) {
                block += entry;
                block += L'\0';
            }
        }
        FreeEnvironmentStringsW(pStrings);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            block += WideFromUtf8(name) + L"=" + WideFromUtf8(*value);
            block += L'\0';
        }
    }
    block += L'\0';
    return block;
}

// A handle the child inherits, closed at the end of the scope.
class VInheritedHandle {
public:
    explicit VInheritedHandle(HANDLE handle) : mHandle(handle) {}
    ~VInheritedHandle() {
        if (mHandle != nullptr && mHandle != INVALID_HANDLE_VALUE) {
            CloseHandle(mHandle);
        }
    }
    VInheritedHandle(const VInheritedHandle&) = delete;
    VInheritedHandle& operator=(const VInheritedHandle&) = delete;
    HANDLE Get() const { return mHandle; }

private:
    HANDLE mHandle;
};

// The handles a child is limited to inheriting, for
// STARTUPINFOEXW::lpAttributeList. Each must be inheritable and listed once.
class VInheritOnly {
public:
    explicit VInheritOnly(std::vector<HANDLE> handles) : mHandles(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        mBuffer.resize(size);
        if (!InitializeProcThreadAttributeList(List(), 1, 0, &size)) {
            throw std::runtime_error("InitializeProcThreadAttributeList failed");
        }
        mInitialized = true;
        // The list keeps a pointer to mHandles: neither may move.
        if (!UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, mHandles.data(),
                                       mHandles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            throw std::runtime_error("UpdateProcThreadAttribute failed");
        }
    }
    ~VInheritOnly() {
        if (mInitialized) {
            DeleteProcThreadAttributeList(List());
        }
    }
    VInheritOnly(const VInheritOnly&) = delete;
    VInheritOnly& operator=(const VInheritOnly&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST List() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(mBuffer.data()); }

private:
    std::vector<HANDLE> mHandles;
    std::vector<char> mBuffer;
    bool mInitialized = false;
};

// The test's own standard input, as a handle of the child's own to put on
// its list; null when the test has none.
HANDLE TestInputForChild() {
    HANDLE copy = nullptr;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), input, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    return copy;
}

HANDLE OpenForChild(const std::filesystem::path& path, bool write) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE handle =
        CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                    write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open " + path.string());
    }
    return handle;
}

}  // namespace

void RunChild(const std::vector<std::string>& argv, const VRunOptions& options, const std::filesystem::path& outPath,
              const std::filesystem::path& errPath, const std::filesystem::path* pInPath, VRunResult& result) {
    HANDLE unreadWrite = nullptr;
    if (options.mStdoutUnread) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE unreadRead = nullptr;
        if (!CreatePipe(&unreadRead, &unreadWrite, &inherit, 0)) {
            throw std::runtime_error("CreatePipe failed");
        }
        CloseHandle(unreadRead);
    }
    const VInheritedHandle out(options.mStdoutUnread ? unreadWrite : OpenForChild(outPath, true));
    const VInheritedHandle err(OpenForChild(errPath, true));
    const VInheritedHandle in(pInPath != nullptr ? OpenForChild(*pInPath, false) : TestInputForChild());
    std::vector<HANDLE> inherited{out.Get(), err.Get()};
    if (in.Get() != nullptr) {
        inherited.push_back(in.Get());
    }
    VInheritOnly inheritOnly(std::move(inherited));

    std::wstring line;
    for (const std::string& argument : argv) {
        if (!line.empty()) {
            line += L' ';
        }
        AppendQuoted(line, WideFromUtf8(argument));
    }
    std::wstring environment = EnvironmentBlock(options.mEnvironment);
    const std::wstring workDir = options.mWorkDir.wstring();

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.Get();
    startup.StartupInfo.hStdOutput = out.Get();
    startup.StartupInfo.hStdError = err.Get();
    startup.lpAttributeList = inheritOnly.List();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT, environment.data(),
                        workDir.empty() ? nullptr : workDir.c_str(), &startup.StartupInfo, &process)) {
        return;
    }
    result.mStarted = true;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    result.mWaitStatus = static_cast<int>(code);
    result.mStatus = static_cast<int>(code);
}

}  // namespace NTestEnvironment

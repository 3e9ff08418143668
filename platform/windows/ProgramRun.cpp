// Programs run as jobs on Windows: CreateProcessW with a command line quoted
// as the C runtime splits it, an environment block whose TMP and TEMP name
// the job's own directory, and the NUL device and an error file as its
// standard handles, the only handles it inherits.
#include <memory>
#include <string>
#include <vector>

#include "platform/ProgramRun.h"
#include "platform/Unicode.h"
#include "platform/Win32.h"

namespace NPlatform {

namespace {

// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, and unique_ptr skips only null
// by itself, so both are checked before closing.
struct VHandleCloser {
    void operator()(void* handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using VHandle = std::unique_ptr<void, VHandleCloser>;

// One word of a command line as the C runtime splits it back: quoted, with
// the backslashes before a quote (or the closing quote) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& word) {
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        // Backslashes are only counted here, since how many to write depends on what follows them.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more escapes the quote: a\"b has one
        // backslash, so 2 * 1 + 1 = 3 are written. Before another character the run stays as it
        // was.
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // A word ending in one backslash, such as C:\dir\, gets two here; with one, the closing quote
    // would be read as part of the word.
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// Case is ignored, as Windows does for variable names. The "=" is part of the prefix, so TMPDIR=x
// is not taken for TMP.
bool IsTempVariable(const wchar_t* pEntry) {
    const auto starts = [&](const wchar_t* pName) { return _wcsnicmp(pEntry, pName, wcslen(pName)) == 0; };
    return starts(L"TMP=") || starts(L"TEMP=");
}

// The caller's environment with TMP and TEMP replaced: NUL-separated
// entries, ended by one more NUL.
std::wstring EnvironmentBlock(const std::filesystem::path& tempDir) {
    // The NUL is added as a single character; as a string literal it would count as empty and the
    // entries would run together.
    std::wstring block = L"TEMP=" + tempDir.wstring() + L'\0' + L"TMP=" + tempDir.wstring() + L'\0';
    if (wchar_t* pStrings = GetEnvironmentStringsW()) {
        for (const wchar_t* pEntry = pStrings; *pEntry != L'\0'; pEntry += wcslen(pEntry) + 1) {
            if (!IsTempVariable(pEntry)) {
                block += pEntry;
                block += L'\0';
            }
        }
        FreeEnvironmentStringsW(pStrings);
    }
    block += L'\0';
    return block;
}

}  // namespace

VProgramRun::~VProgramRun() {
    if (mChild != -1) {
        Wait();
    }
}

unsigned long VProgramRun::Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                 const std::filesystem::path& tempDir, const std::filesystem::path& errorFile) {
    if (mChild != -1) {
        return 0;
    }
    std::wstring line;
    AppendQuoted(line, program.wstring());
    for (const std::string& argument : arguments) {
        line += L' ';
        AppendQuoted(line, WideFromUtf8(argument));
    }
    std::wstring environment = EnvironmentBlock(tempDir);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const VHandle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr));
    const VHandle error(CreateFileW(errorFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable,
                                    CREATE_ALWAYS, 0, nullptr));
    if (null.get() == INVALID_HANDLE_VALUE || error.get() == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    // The attribute list keeps a pointer to this array, so it has to live until the list is
    // deleted.
    HANDLE handles[] = {null.get(), error.get()};
    SIZE_T size = 0;
    // This call is expected to fail; it only yields the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> storage(size);
    auto* pAttributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(pAttributes, 1, 0, &size)) {
        return GetLastError();
    }
    const BOOL listed = UpdateProcThreadAttribute(pAttributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                                  sizeof(handles), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null.get();
    startup.StartupInfo.hStdOutput = null.get();
    startup.StartupInfo.hStdError = error.get();
    startup.lpAttributeList = pAttributes;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable data().
    const BOOL started =
        listed && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                 environment.data(), nullptr, &startup.StartupInfo, &process);
    // Read before the list is deleted, as later calls may replace the last error.
    const DWORD startError = started ? 0 : GetLastError();
    DeleteProcThreadAttributeList(pAttributes);
    if (!started) {
        return startError;
    }
    CloseHandle(process.hThread);
    const std::lock_guard<std::mutex> lock(mMutex);
    mChild = reinterpret_cast<std::intptr_t>(process.hProcess);
    return 0;
}

// Needs a child stored by Start. The wait itself runs without the lock, so that Stop can end the
// child meanwhile.
int VProgramRun::Wait() {
    const auto handle = reinterpret_cast<HANDLE>(mChild);
    const bool ended = WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0;
    const std::lock_guard<std::mutex> lock(mMutex);
    // Declared after the lock, so the handle is closed before the lock is released; Stop therefore
    // sees either an open handle or -1.
    const VHandle process(handle);
    mChild = -1;
    DWORD code = 0;
    if (!ended || !GetExitCodeProcess(process.get(), &code)) {
        return -1;
    }
    // An exit code of 0xFFFFFFFF also comes out as -1, the value for a failed wait.
    return static_cast<int>(code);
}

void VProgramRun::Stop() {
    const std::lock_guard<std::mutex> lock(mMutex);
    // The handle stays open and mChild set: Wait still has to collect the child, with exit code 1
    // if this call ended it.
    if (mChild != -1) {
        TerminateProcess(reinterpret_cast<HANDLE>(mChild), 1);
    }
}

}  // namespace NPlatform

#include <windows.h>

#include <cstdlib>

#include "tests/support/System.h"
#include "tests/support/windows/WideText.h"

namespace NTestEnvironment {

const char kPathSeparator = '\\';
const char* const kLineEnd = "\r\n";
const char* const kTempDirVariable = "TMP";
const bool kInterpreterIsTheSystems = true;

namespace {
// The system's interpreter, as the process found "ComSpec" at start, before
// any test changed it.
const std::string gComSpec = [] {
    const wchar_t* pValue = ::_wgetenv(L"ComSpec");
    return pValue != nullptr ? Utf8FromWide(pValue) : std::string("C:\\windows\\system32\\cmd.exe");
}();
}  // namespace

std::string InterpreterPath() {
    return gComSpec;
}

std::wstring TouchCommand(const std::filesystem::path& file) {
    return L"type nul > \"" + file.wstring() + L"\"";
}

std::wstring TrueCommand() {
    return L"rem";
}

// cmd.exe has no sleep: ping waits a second between its echoes.
std::wstring SleepCommand(int seconds) {
    return L"ping -n " + std::to_wstring(seconds + 1) + L" 127.0.0.1 > nul";
}

std::wstring FailCommand(int status, const std::string& message) {
    return L"echo " + std::wstring(message.begin(), message.end()) + L" 1>&2 & exit " + std::to_wstring(status);
}

std::filesystem::path FindOnPath(const std::string& program) {
    wchar_t found[MAX_PATH];
    const DWORD length = SearchPathW(nullptr, WideFromUtf8(program).c_str(), L".exe", MAX_PATH, found, nullptr);
    return length != 0 && length < MAX_PATH ? std::filesystem::path(std::wstring(found, length))
                                            : std::filesystem::path();
}

}  // namespace NTestEnvironment

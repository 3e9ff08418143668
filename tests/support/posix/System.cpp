/*
 * Supplies the POSIX side of what differs between systems in the tests: separators, variable
 * names, shell command lines and the search for a program on PATH.
 */
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/System.h"
#include "tests/support/Text.h"

namespace NTestEnvironment {

const char kPathSeparator = '/';
const char* const kLineEnd = "\n";
const char* const kTempDirVariable = "TMPDIR";
const bool kInterpreterIsTheSystems = false;

std::string InterpreterPath() {
#ifdef LUMIVAR_INTERPRETER
    return LUMIVAR_INTERPRETER;
#else
    return "lumivar-cmd-was-not-built";
#endif
}

std::wstring TouchCommand(const std::filesystem::path& file) {
    return L"touch \"" + Wide(file.string()) + L"\"";
}

std::wstring TrueCommand() {
    return L"true";
}

std::wstring SleepCommand(int seconds) {
    return L"sleep " + std::to_wstring(seconds);
}

// The message lands unquoted inside the double-quoted script, so it must hold no shell syntax, and
// it is widened byte by byte, which suits ASCII only. Status 3 and "no" give: sh -c "echo no >&2;
// exit 3".
std::wstring FailCommand(int status, const std::string& message) {
    return L"sh -c \"echo " + std::wstring(message.begin(), message.end()) + L" >&2; exit " + std::to_wstring(status) +
           L"\"";
}

std::filesystem::path FindOnPath(const std::string& program) {
    const char* pPath = std::getenv("PATH");
    if (pPath == nullptr) {
        return {};
    }
    std::stringstream directories(pPath);
    std::string directory;
    // The first directory with a match wins, as in a shell; empty entries are skipped, and no
    // match gives an empty path.
    while (std::getline(directories, directory, ':')) {
        if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) {
            return std::filesystem::path(directory) / program;
        }
    }
    return {};
}

}  // namespace NTestEnvironment

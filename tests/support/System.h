// What the tests need to say differently on each system: the variable that
// names the temporary directory, the command interpreter, and a few commands
// that interpreter runs.
#pragma once

#include <filesystem>
#include <string>

namespace NTestEnvironment {

// The separator at the end of the temporary directory: '/' or '\\'.
extern const char kPathSeparator;

// The line end the platform layer writes: "\n", or "\r\n" on Windows.
extern const char* const kLineEnd;

// The environment variable the platform layer takes the temporary directory
// from: TMPDIR on Linux, TMP on Windows.
extern const char* const kTempDirVariable;

// The interpreter "ComSpec" names for the component: the project's
// lumivar-cmd on Linux, the system's cmd.exe on Windows.
std::string InterpreterPath();

// Whether that interpreter is the system's own (which "ComSpec" names
// already) rather than one built with the tests.
extern const bool kInterpreterIsTheSystems;

// Command lines for the interpreter: create (or truncate) an empty file; do
// nothing and succeed; take about `seconds` seconds.
std::wstring TouchCommand(const std::filesystem::path& file);
std::wstring TrueCommand();
std::wstring SleepCommand(int seconds);
// Writes `message` (plain words) to standard error and exits with `status`.
std::wstring FailCommand(int status, const std::string& message);

// Where `program` (without extension) is found on the search path; empty
// when it is not.
std::filesystem::path FindOnPath(const std::string& program);
inline bool OnPath(const std::string& program) {
    return !FindOnPath(program).empty();
}

}  // namespace NTestEnvironment

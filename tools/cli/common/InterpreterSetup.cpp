/*
 * Prepares the process environment, which commands started later inherit, so both calls have to
 * come before the commands they should affect.
 */
#include "tools/cli/common/InterpreterSetup.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/cli/common/ProgramMain.h"

namespace NInterpreterSetup {

void PointAtInterpreter() {
#if !defined(_WIN32)
    const char* pCurrent = std::getenv("ComSpec");
    if (pCurrent != nullptr && *pCurrent != '\0') {
        return;
    }
    // An interpreter that cannot be looked at counts as missing: the error code keeps
    // is_regular_file from throwing, and the variable stays as it was.
    const std::filesystem::path interpreter = NProgramMain::BesideProgram(LUMIVAR_INTERPRETER_NAME);
    std::error_code error;
    if (!interpreter.empty() && std::filesystem::is_regular_file(interpreter, error)) {
        ::setenv("ComSpec", interpreter.c_str(), 1);
    }
#endif
}

void SetCommandTimeLimit(unsigned int seconds) {
    // 0 must become an empty text for the Windows branch, where "0" would be stored as a value; 30
    // gives "30".
    const std::string value = seconds == 0 ? std::string() : std::to_string(seconds);
#if defined(_WIN32)
    ::_putenv_s("LUMIVAR_COMMAND_TIMEOUT", value.c_str());  // an empty value removes it
#else
    if (seconds == 0) {
        ::unsetenv("LUMIVAR_COMMAND_TIMEOUT");
    } else {
        ::setenv("LUMIVAR_COMMAND_TIMEOUT", value.c_str(), 1);
    }
#endif
}

}  // namespace NInterpreterSetup

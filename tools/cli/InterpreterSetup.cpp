#include "tools/cli/InterpreterSetup.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace NInterpreterSetup {

void PointAtInterpreter() {
#if !defined(_WIN32)
    const char* pCurrent = std::getenv("ComSpec");
    if (pCurrent != nullptr && *pCurrent != '\0') {
        return;
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return;
    }
    const std::filesystem::path interpreter = program.parent_path() / LUMIVAR_INTERPRETER_NAME;
    if (std::filesystem::is_regular_file(interpreter, error)) {
        ::setenv("ComSpec", interpreter.c_str(), 1);
    }
#endif
}

void SetCommandTimeLimit(unsigned int seconds) {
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

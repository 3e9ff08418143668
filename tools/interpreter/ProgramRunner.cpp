#include "tools/interpreter/ProgramRunner.h"

#include <cerrno>
#include <cstring>

#include "tools/interpreter/ChildProcess.h"

namespace NProgramRunner {

int Run(const std::vector<std::string>& words, std::string& errors) {
    VChildProcess child;
    const int error = child.Start(words);
    if (error == 0) {
        return child.Wait();
    }
    const std::string& name = words.empty() ? std::string() : words.front();
    if (error == ENOENT || error == ENOTDIR) {
        errors += '\'';
        errors += name;
        errors += "' is not recognized as an internal or external command, operable program or batch file.\n";
        return kNotFoundStatus;
    }
    errors += '\'';
    errors += name;
    errors += "' cannot be run: ";
    errors += std::strerror(error);
    errors += '\n';
    return kCannotRunStatus;
}

}  // namespace NProgramRunner

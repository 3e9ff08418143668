#include "tools/interpreter/ProgramRunner.h"

#include <cerrno>
#include <cstring>

#include "tools/interpreter/ChildProcess.h"

namespace NProgramRunner {

int Run(const std::vector<std::string>& words, std::ostream& errors) {
    VChildProcess child;
    const int error = child.Start(words);
    if (error == 0) {
        return child.Wait();
    }
    const std::string& name = words.empty() ? std::string() : words.front();
    if (error == ENOENT || error == ENOTDIR) {
        errors << '\'' << name
               << "' is not recognized as an internal or external command,"
                  " operable program or batch file.\n";
        return kNotFoundStatus;
    }
    errors << '\'' << name << "' cannot be run: " << std::strerror(error) << '\n';
    return kCannotRunStatus;
}

}  // namespace NProgramRunner

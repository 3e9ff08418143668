/*
 * Starts the words as a child process and waits for its status, or turns a start error into one
 * message line and a status.
 */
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
    // Worded as a Linux shell words it, after the program's own name.
    const std::string& name = words.empty() ? std::string() : words.front();
    errors += "lumivar-cmd: ";
    errors += name;
    // ENOTDIR means that a part of the path before the last is no directory, so the program cannot
    // exist there either.
    if (error == ENOENT || error == ENOTDIR) {
        errors += ": command not found\n";
        return kNotFoundStatus;
    }
    errors += ": ";
    errors += std::strerror(error);
    errors += '\n';
    return kCannotRunStatus;
}

}  // namespace NProgramRunner

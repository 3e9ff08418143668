// What the lumivar program and the server program behind `lumivar serve`
// share around the command they run: UTF-8 arguments, the component's
// messages on standard error, the command interpreter, the parsing of the
// command line, and one message line and exit status for what goes wrong.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/cli/options/CliOptions.h"

namespace NProgramMain {

// Runs the parsed command; `arguments` are the program's own, its name
// first. Returns the exit status; VUsageError for a bad command line or
// description file.
using VRunCommand = int (*)(const VCommand& command, const std::vector<std::string>& arguments);

// main's body: parses the command line (offering serve when `offerServe`),
// prints help or the version, or runs the command.
int Run(int argc, char** argv, bool offerServe, VRunCommand runCommand);

// The file `name` in the directory of the running program, in the build tree
// and once installed alike; empty when the program's own file is unknown.
std::filesystem::path BesideProgram(const std::string& name);

// The running program's own file; empty when it is unknown.
std::filesystem::path ThisProgram();

}  // namespace NProgramMain

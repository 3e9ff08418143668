// Runs one command line: the built-in command it names, or an outside
// program. Nothing but quoting is interpreted; variables, wildcards,
// redirections, pipes and command separators are plain text of the words.
#pragma once

#include <string>
#include <string_view>

namespace NInterpreter {

// Returns the exit status of the command: 0 for an empty line, otherwise
// that of the built-in or the program. Messages of the interpreter itself are
// appended to `errors`.
int Run(std::string_view commandLine, std::string& errors);

}  // namespace NInterpreter

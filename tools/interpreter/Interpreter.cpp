/*
 * Routes one command line by its first word, either to the built-in delete or to NProgramRunner; a
 * blank line does nothing and returns 0.
 */
#include "tools/interpreter/Interpreter.h"

#include <span>

#include "tools/interpreter/CommandLine.h"
#include "tools/interpreter/DeleteCommand.h"
#include "tools/interpreter/ProgramRunner.h"

namespace NInterpreter {

int Run(std::string_view commandLine, std::string& errors) {
    const std::vector<std::string> words = NCommandLine::Split(commandLine);
    if (words.empty()) {
        return 0;
    }
    if (NDeleteCommand::IsDeleteCommand(words.front())) {
        // The built-in expects the words without the command name.
        return NDeleteCommand::Run(std::span(words).subspan(1), errors);
    }
    return NProgramRunner::Run(words, errors);
}

}  // namespace NInterpreter

// lumivar-cmd: started as `lumivar-cmd "/C <command line>"`, runs the command
// line and ends with its exit status.
#include <iostream>
#include <optional>
#include <span>
#include <string>

#include "tools/interpreter/Interpreter.h"
#include "tools/interpreter/Invocation.h"

int main(int argc, char** argv) {
    const std::span<const char* const> arguments(argv + 1, argc > 0 ? argc - 1 : 0);
    const std::optional<std::string> commandLine = NInvocation::ExtractCommandLine(arguments);
    if (!commandLine) {
        std::cerr << NInvocation::kUsage << '\n';
        return 2;
    }
    return NInterpreter::Run(*commandLine, std::cerr);
}

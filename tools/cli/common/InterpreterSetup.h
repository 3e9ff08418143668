// The component runs its command lines through the interpreter named by the
// environment variable "ComSpec". Windows always sets it; elsewhere the
// lumivar command supplies its own interpreter.
#pragma once

namespace NInterpreterSetup {

// When "ComSpec" is unset or empty, points it at the interpreter installed in
// the directory of the running program, if that file exists.
void PointAtInterpreter();

// Sets the component's time limit for each command it runs (the environment
// variable LUMIVAR_COMMAND_TIMEOUT); 0 removes it.
void SetCommandTimeLimit(unsigned int seconds);

}  // namespace NInterpreterSetup

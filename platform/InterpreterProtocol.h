// What the platform layer and the command interpreter it starts on Linux
// (tools/interpreter/, lumivar-cmd) agree on. Header-only, plain C++, so that
// the interpreter, which links no library of the project, can include it.
#pragma once

namespace NInterpreterProtocol {

// The interpreter is started with two arguments, its own name and the whole
// command line ("/C " and the command), unsplit, as a Windows command line
// arrives; it splits the line itself.

// The environment variable in which the platform layer passes its own
// process id to the interpreter it starts. The interpreter arms its
// parent-death signal itself; a parent other than this one then means that
// the host ended before, and the interpreter ends at once. The interpreter
// removes it from the environment before any program runs.
inline constexpr const char* kParentVariable = "LUMIVAR_CMD_PARENT";

}  // namespace NInterpreterProtocol

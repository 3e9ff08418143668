// Finds the command line in the interpreter's own arguments.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace NInvocation {

// The interpreter is started as `lumivar-cmd "/C <command line>"`: the whole
// command line in one argument, as a Windows command line arrives. "/c" is
// accepted as well, and "/C" on its own with the command line in the further
// arguments, joined by single blanks, for use from a shell.
//
// As the Windows interpreter does with "/C", a command line that begins with
// a double quote and holds more than two loses that first quote and its last
// one (text behind the last is kept): `""/opt/my dot/dot" -o"a b" "c""` runs
// `"/opt/my dot/dot" -o"a b" "c"`. A line of two quotes alone, a quoted
// program name, keeps them.
//
// `arguments` are the interpreter's arguments without its own name. Returns
// the command line, possibly empty, or nothing when the arguments do not
// begin with the switch.
std::optional<std::string> ExtractCommandLine(std::span<const char* const> arguments);

// The line printed on standard error when ExtractCommandLine finds nothing.
inline constexpr const char* kUsage = "usage: lumivar-cmd \"/C <command line>\"";

}  // namespace NInvocation

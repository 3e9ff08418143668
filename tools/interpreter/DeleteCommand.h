// The built-in `del` command (also `erase`), which deletes files.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace NDeleteCommand {

// True for the names the built-in answers to: del and erase, in any case.
bool IsDeleteCommand(std::string_view name);

// True for a word that is a switch of the command and not a file name: "/"
// and one of the letters P, F, S, Q, or "/A" with an optional ":" and
// attribute letters (R H S A I L, each possibly after "-"), in any case.
// Switches are accepted and have no effect: files are deleted without
// asking, read-only ones included, and no directory is descended into.
// Since paths here begin with "/" as well, anything else that begins with
// "/" is a file name; a file in the root whose name is a switch letter
// cannot be named this way.
bool IsSwitch(std::string_view word);

// Deletes each file named in `arguments` (the words after the command name)
// and returns the exit status: 0 when every named file was deleted, 1
// otherwise, also when no file was named. Each file that could not be
// deleted (missing, a directory, no permission) gets one line appended to
// `errors`;
// a directory is never deleted. Wildcards are not expanded.
int Run(std::span<const std::string> arguments, std::string& errors);

}  // namespace NDeleteCommand

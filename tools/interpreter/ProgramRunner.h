// Runs an outside program for the interpreter and reports its outcome as the
// interpreter's exit status.
#pragma once

#include <string>
#include <vector>

namespace NProgramRunner {

// Exit status for a program that cannot be found. The Windows interpreter
// ends with 9009 then, but an exit status here has 8 bits and 9009 would
// arrive as 49, which looks like an ordinary failure of the program; 127 is
// what POSIX shells give for a command that is not found.
inline constexpr int kNotFoundStatus = 127;

// Exit status for a program that was found but could not be started (not
// executable, not a program), as POSIX shells give it.
inline constexpr int kCannotRunStatus = 126;

// Runs `words[0]` with the argument vector `words` and waits for it. Returns
// its exit status (128 plus the signal number when a signal ended it), or
// one of the two statuses above after a line appended to `errors`.
int Run(const std::vector<std::string>& words, std::string& errors);

}  // namespace NProgramRunner

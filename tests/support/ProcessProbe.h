// Whether processes that a test's command started are still running.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace NTestEnvironment {

// Running, and not a zombie waiting to be reaped.
bool IsRunning(pid_t pid);

// The process ids written into `file`, one per word.
std::vector<pid_t> ReadPids(const std::filesystem::path& file);

// Whether all of them end, allowing up to 30 s for the system to deliver the
// signals and reap: a bound for a hang, not a measure.
bool AllEnd(const std::vector<pid_t>& pids);

#ifndef _WIN32
// A child of this process that has ended and was never reaped; 0 when there
// is none.
pid_t UnreapedChild();
#endif

}  // namespace NTestEnvironment

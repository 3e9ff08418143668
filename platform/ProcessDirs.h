// Processes by their ids, and the directories a process keeps for itself.
#pragma once

#include <filesystem>
#include <string>

#include "platform/PlatformExport.h"

namespace NPlatform {

// Processes by the system's id for them (Linux: the pid).
LUMIVAR_PLATFORM_API unsigned long CurrentProcessId();
// Whether a process with that id exists now (one of another user counts).
LUMIVAR_PLATFORM_API bool ProcessRuns(unsigned long id);
// Makes the directory, private to the user from the start (Linux: mode
// 0700; Windows: the rights of the user's temporary directory it is made
// in); false when it exists or cannot be made.
LUMIVAR_PLATFORM_API bool MakePrivateDirectory(const std::filesystem::path& dir);
// Makes `dir` the process's temporary directory: GetTempPathW gives it from
// then on, and programs started later inherit it (Linux: TMPDIR; Windows:
// TMP and TEMP). Changes the environment, so call it while no other thread
// reads the environment.
LUMIVAR_PLATFORM_API bool SetTempDirectory(const std::filesystem::path& dir);
// Why GetTempPathW gives no temporary directory now, naming the directory
// and what is wrong with it (Linux: a private directory that is a link,
// another user's or writable by others); empty when it gives one.
LUMIVAR_PLATFORM_API std::string TempDirectoryProblem();

}  // namespace NPlatform

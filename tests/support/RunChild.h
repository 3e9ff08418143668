// The system's side of TryRun (posix/TryRun.cpp, windows/TryRun.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"

namespace NTestEnvironment {

// Starts argv[0] with `argv` and `options`, its standard output going to
// `outPath` (unless options.mStdoutUnread), its standard error to `errPath`
// and its standard input read from `pInPath` when given, and waits for it.
// Sets mStarted, mWaitStatus and mStatus of `result`.
void RunChild(const std::vector<std::string>& argv, const VRunOptions& options, const std::filesystem::path& outPath,
              const std::filesystem::path& errPath, const std::filesystem::path* pInPath, VRunResult& result);

}  // namespace NTestEnvironment

// Runs a program as a child process (no shell) and collects what it did: its
// exit status or signal and everything it wrote to standard output and
// standard error.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace NTestEnvironment {

// Environment changes for the child: a value sets the variable, nullopt
// removes it; everything else is inherited from the test.
using VEnvChanges = std::map<std::string, std::optional<std::string>>;

struct VRunOptions {
    VEnvChanges mEnvironment;
    // The child's working directory; empty for the test's own.
    std::filesystem::path mWorkDir;
    // The text the child reads as standard input; nullopt for the test's own.
    std::optional<std::string> mInput;
    // Standard output goes to a pipe whose read end is closed before the
    // child starts, so that every write to it meets a closed pipe. mOut stays
    // empty.
    bool mStdoutUnread = false;
};

struct VRunResult {
    // False when the program could not be started (TryRun only).
    bool mStarted = false;
    // The status as waitpid gives it.
    int mWaitStatus = -1;
    // Exit status, or 128 plus the signal number when a signal ended it.
    int mStatus = -1;
    std::string mOut;
    std::string mErr;
};

// Starts argv[0] (searched on PATH when it holds no slash) with `argv` and
// waits for it. Standard output and standard error are collected through
// files in a scratch directory of the run's own.
VRunResult TryRun(const std::vector<std::string>& argv, const VRunOptions& options = {});

// As TryRun, but throws std::runtime_error when the program cannot be
// started.
VRunResult Run(const std::vector<std::string>& argv, const VRunOptions& options = {});

// Runs a program with arguments and returns its standard output; nullopt
// when it could not be run or did not exit with status 0.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv);

}  // namespace NTestEnvironment

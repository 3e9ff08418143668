// Runs a program as a child process and collects what it did: its exit status
// and everything it wrote to standard output and standard error.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct VProcessResult {
    // Exit status, or 128 plus the signal number when a signal ended it.
    int mStatus = -1;
    std::string mOut;
    std::string mErr;
};

struct VProcessOptions {
    // Variables set for the child on top of the test's own environment.
    std::map<std::string, std::string> mEnvironment;
    // The child's working directory; empty for the test's own.
    std::filesystem::path mWorkDir;
    // A file the child reads as standard input; empty for the test's own.
    std::filesystem::path mInput;
};

// Starts `program` with argv = { program, arguments... } and waits for it.
// Output is collected through files in `scratchDir`. Throws when the program
// cannot be started.
VProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const VProcessOptions& options, const std::filesystem::path& scratchDir);

// The NUL-terminated elements written by the argv probe.
std::vector<std::string> SplitProbeOutput(const std::string& output);

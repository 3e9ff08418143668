// Runs the lumivar program as a child process and collects its exit status
// and everything it wrote.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct VCliResult {
    // Exit status, or 128 plus the signal number when a signal ended it.
    int mStatus = -1;
    std::string mOut;
    std::string mErr;
};

// Environment changes for the child: a value sets the variable, nullopt
// removes it; everything else is inherited.
using VEnvChanges = std::map<std::string, std::optional<std::string>>;

// Starts `program` with `arguments` in `workDir` and waits for it. Output is
// collected through files in `captureDir`. Throws when it cannot be started.
VCliResult RunCli(const std::string& program, const std::vector<std::string>& arguments,
                  const VEnvChanges& environment, const std::filesystem::path& workDir,
                  const std::filesystem::path& captureDir);

// A private directory for each test of the lumivar command: "work" holds the
// files a test writes and the images it asks for, "tmp" is the component's
// temporary directory (NTestEnvironment::kTempDirVariable), so tests may render side by side.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/ScratchDir.h"

using NTestEnvironment::VEnvChanges;
using VCliResult = NTestEnvironment::VRunResult;

class VCliTest : public ::testing::Test {
protected:
    VCliTest();

    // Runs lumivar in Work() with ComSpec unset (the program supplies its own
    // interpreter) and the temporary directory at Temp(), plus `environment`.
    VCliResult Run(const std::vector<std::string>& arguments, const VEnvChanges& environment = {}) const;
    // The same with another copy of the program.
    VCliResult RunCopy(const std::string& program, const std::vector<std::string>& arguments,
                       const VEnvChanges& environment = {}) const;

    std::filesystem::path Work() const { return mScratch.Path() / "work"; }
    std::filesystem::path Temp() const { return mScratch.Path() / "tmp"; }
    std::string WorkFile(const std::string& name) const { return (Work() / name).string(); }
    std::string WriteWorkFile(const std::string& name, const std::string& content) const;

    static std::string Example(const std::string& name);

    // `lumivar COMMAND ARGS...` exits with status 2, writes nothing to
    // standard output and says `message` on standard error.
    void ExpectRefused(const std::string& command, const std::vector<std::string>& arguments,
                       const std::string& message) const;

    std::set<std::string> WorkEntries() const;
    std::set<std::string> TempEntries() const;

private:
    NTestEnvironment::VScratchDir mScratch{"cli-"};
};

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// The hit answers ("X,Y<TAB>NAME") among a rendering's output lines.
std::vector<std::string> HitAnswers(const std::string& out);

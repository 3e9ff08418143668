// Scoped changes to the process environment and scratch directories for
// tests, and the programs the component runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/logging/Logging.h"

namespace NTestEnvironment {

// Sets (or, with nullopt, removes) an environment variable for the scope.
class VScopedEnv {
public:
    VScopedEnv(std::string name, const std::optional<std::string>& value);
    ~VScopedEnv();
    VScopedEnv(const VScopedEnv&) = delete;
    VScopedEnv& operator=(const VScopedEnv&) = delete;

private:
    std::string mName;
    std::optional<std::string> mPrevious;
};

// A new empty directory (its name may hold `infix`), removed with its
// contents at the end of the scope.
class VScratchDir {
public:
    explicit VScratchDir(const std::string& infix = "");
    ~VScratchDir();
    VScratchDir(const VScratchDir&) = delete;
    VScratchDir& operator=(const VScratchDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::vector<std::string> FileNames() const;

private:
    std::filesystem::path mPath;
};

// Points "ComSpec" at the project's command interpreter and "TMPDIR" at a
// fresh scratch directory for the scope.
class VRenderEnvironment {
public:
    explicit VRenderEnvironment(const std::string& tempInfix = "");
    const std::filesystem::path& TempDir() const { return mTemp.Path(); }

private:
    VScratchDir mTemp;
    VScopedEnv mComSpec;
    VScopedEnv mTmpDir;
};

// The interpreter's path, as built with the tests.
std::string InterpreterPath();

// Fails the calling test (fatally) unless the layout tool `dot` is on PATH.
void RequireDot();

// Runs a program with arguments (no shell) and returns its standard output;
// nullopt when it could not be run or did not exit with status 0.
std::optional<std::string> RunProgram(const std::vector<std::string>& argv);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// UTF-16 (in wchar_t) from UTF-8, and back, through the platform layer.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// Collects log entries while it lives.
class VLogCapture {
public:
    VLogCapture();
    ~VLogCapture();
    VLogCapture(const VLogCapture&) = delete;
    VLogCapture& operator=(const VLogCapture&) = delete;
    const std::vector<Logging::VEntry>& Entries() const { return *mpEntries; }

private:
    std::shared_ptr<std::vector<Logging::VEntry>> mpEntries;
};

}  // namespace NTestEnvironment

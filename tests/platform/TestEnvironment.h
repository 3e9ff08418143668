// Test fixtures' helpers for process-wide state: an environment variable
// restored when the guard ends, and a temporary directory removed with all
// its contents.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace NTestEnvironment {

class VEnvironmentGuard {
public:
    explicit VEnvironmentGuard(std::string name) : mName(std::move(name)) {
        if (const char* pValue = ::getenv(mName.c_str())) {
            mPrevious = pValue;
        }
    }
    ~VEnvironmentGuard() {
        if (mPrevious) {
            ::setenv(mName.c_str(), mPrevious->c_str(), 1);
        } else {
            ::unsetenv(mName.c_str());
        }
    }
    VEnvironmentGuard(const VEnvironmentGuard&) = delete;
    VEnvironmentGuard& operator=(const VEnvironmentGuard&) = delete;

    void Set(const std::string& value) const { ::setenv(mName.c_str(), value.c_str(), 1); }
    void Unset() const { ::unsetenv(mName.c_str()); }

private:
    std::string mName;
    std::optional<std::string> mPrevious;
};

class VTempDir {
public:
    VTempDir() {
        std::string pattern = "/tmp/lumivar-test-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
    }
    ~VTempDir() {
        if (!mPath.empty()) {
            std::error_code error;
            // Permissions may have been taken away by a test; give them back.
            std::filesystem::permissions(mPath, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
            std::filesystem::remove_all(mPath, error);
        }
    }
    VTempDir(const VTempDir&) = delete;
    VTempDir& operator=(const VTempDir&) = delete;

    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

}  // namespace NTestEnvironment

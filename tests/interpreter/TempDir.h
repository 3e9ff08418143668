// A fresh directory for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

class VTempDir {
public:
    VTempDir();
    VTempDir(const VTempDir&) = delete;
    VTempDir& operator=(const VTempDir&) = delete;
    ~VTempDir();

    const std::filesystem::path& Path() const { return mPath; }

    // Creates a file `name` in the directory holding `content`; returns its
    // path.
    std::filesystem::path AddFile(const std::string& name, const std::string& content = "x") const;

private:
    std::filesystem::path mPath;
};

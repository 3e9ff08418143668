// Private scratch directories for tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace NTestEnvironment {

// A new empty directory, removed with its contents at the end of the scope.
// Its name holds `infix`. It is made in the temporary directory the process
// found at start, so a test that points TMPDIR elsewhere does not move it.
// Throws when the directory cannot be made.
class VScratchDir {
public:
    explicit VScratchDir(const std::string& infix = "");
    ~VScratchDir();
    VScratchDir(const VScratchDir&) = delete;
    VScratchDir& operator=(const VScratchDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::vector<std::string> FileNames() const;

    // Creates a file `name` in the directory holding `content`; returns its
    // path. Throws when it cannot be written.
    std::filesystem::path AddFile(const std::string& name, const std::string& content = "x") const;

private:
    std::filesystem::path mPath;
};

}  // namespace NTestEnvironment

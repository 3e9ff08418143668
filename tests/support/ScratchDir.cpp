/*
 * Cleans up a scratch directory, lists it and fills it with files for tests.
 */
#include "tests/support/ScratchDir.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace NTestEnvironment {

VScratchDir::~VScratchDir() {
    // The error_code overloads report failures here instead of throwing out of a destructor.
    std::error_code ignored;
    // Permissions may have been taken away by a test; give them back.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> VScratchDir::FileNames() const {
    std::vector<std::string> names;
    // Covers one level, subdirectories included, in no particular order; a caller comparing
    // several names should sort them.
    for (const auto& entry : std::filesystem::directory_iterator(mPath)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::filesystem::path VScratchDir::AddFile(const std::string& name, const std::string& content) const {
    const std::filesystem::path path = mPath / name;
    // Binary mode keeps line ends in `content` as they are.
    std::ofstream stream(path, std::ios::binary);
    stream << content;
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

}  // namespace NTestEnvironment

#include "tests/support/ScratchDir.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace NTestEnvironment {

namespace {
// Where scratch directories go: the temporary directory as the process found
// it, before any test points TMPDIR elsewhere.
const std::filesystem::path gScratchBase = std::filesystem::temp_directory_path();
}  // namespace

VScratchDir::VScratchDir(const std::string& infix) {
    std::string pattern = (gScratchBase / ("lumivar-test-" + infix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    mPath = pattern;
}

VScratchDir::~VScratchDir() {
    std::error_code ignored;
    // Permissions may have been taken away by a test; give them back.
    std::filesystem::permissions(mPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(mPath, ignored);
}

std::vector<std::string> VScratchDir::FileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::filesystem::path VScratchDir::AddFile(const std::string& name, const std::string& content) const {
    const std::filesystem::path path = mPath / name;
    std::ofstream stream(path, std::ios::binary);
    stream << content;
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

}  // namespace NTestEnvironment

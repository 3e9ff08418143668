#include <stdlib.h>

#include <stdexcept>

#include "tests/support/ScratchDir.h"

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

}  // namespace NTestEnvironment

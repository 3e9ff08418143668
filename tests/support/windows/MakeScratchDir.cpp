#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "tests/support/ScratchDir.h"

namespace NTestEnvironment {

namespace {
// Where scratch directories go: the temporary directory as the process found
// it, before any test points TMP elsewhere.
const std::filesystem::path gScratchBase = std::filesystem::temp_directory_path();
std::atomic<unsigned> gCounter{0};
}  // namespace

VScratchDir::VScratchDir(const std::string& infix) {
    // A name of the process and a counter; CreateDirectoryW fails when it
    // exists, so a directory is never shared.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = "lumivar-test-" + infix + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount()) + "-" + std::to_string(gCounter++);
        const std::filesystem::path path = gScratchBase / name;
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            mPath = path;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

}  // namespace NTestEnvironment

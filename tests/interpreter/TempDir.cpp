/*
 * Makes a uniquely named directory under the system's temporary path and deletes the whole tree on
 * destruction.
 */
#include "tests/interpreter/TempDir.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

VTempDir::VTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivar-cmd-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in this buffer, so `pattern` then holds the real
    // path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    mPath = pattern;
}

VTempDir::~VTempDir() {
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::filesystem::path VTempDir::AddFile(const std::string& name, const std::string& content) const {
    const std::filesystem::path path = mPath / name;
    std::ofstream stream(path, std::ios::binary);
    stream << content;
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

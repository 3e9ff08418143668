/*
 * Moves whole files between disk and strings in binary mode, so line ends and null bytes survive
 * unchanged, and writing replaces any earlier contents.
 */
#include "tests/support/Files.h"

#include <fstream>
#include <sstream>

namespace NTestEnvironment {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace NTestEnvironment

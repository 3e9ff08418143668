// Whole files read and written as bytes.
#pragma once

#include <filesystem>
#include <string>

namespace NTestEnvironment {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace NTestEnvironment

// Zip archives built in memory, for the package tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace NTestEnvironment {

// An archive of the members (name, bytes) in that order, deflated.
std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& members);

// The archive with the uncompressed size of its first member declared as
// `size` in both the member's header and the central directory.
std::string WithDeclaredSize(std::string zip, std::uint32_t size);

}  // namespace NTestEnvironment

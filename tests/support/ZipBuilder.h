// Zip archives built in memory, for the package tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace NTestEnvironment {

// An archive of the members (name, bytes) in that order, deflated.
std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& members);

// The archive with the uncompressed size of its first member declared as
// `size` in both the member's header and the central directory.
std::string WithDeclaredSize(std::string zip, std::uint32_t size);

// An archive whose one member "flood.odx-d" is `bytes` of "<a/>" (rounded
// up to whole bzip2 blocks), bzip2-compressed to some 50 bytes per 900 KB,
// its true size declared unless `declaredSize` is given. Built from one
// compressed block repeated, in a fraction of a second.
std::string BuildFloodZip(std::size_t bytes, std::optional<std::uint32_t> declaredSize = std::nullopt);

}  // namespace NTestEnvironment

// The ODX files of a PDX package, read from the archive in memory. Internal
// to the model library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Kelmar::NPdxArchive {

// Limits that keep a hostile archive from exhausting memory or time.
inline constexpr std::size_t kMaxMemberBytes = std::size_t{512} * 1024 * 1024;
inline constexpr long long kMaxMembers = 10000;
// All ODX members together, so that many members just under the limit cannot
// exhaust memory either.
inline constexpr std::size_t kMaxTotalBytes = 4 * kMaxMemberBytes;

struct VMember {
    std::string name;  // its path in the archive
    std::string bytes;
};

// Every member whose name ends in ".odx" or ".odx-" and a suffix (any case),
// in archive order. VOdxError (naming `sourceName`) for an archive that
// cannot be read, with more than kMaxMembers members, with such a member
// larger than kMaxMemberBytes uncompressed, or with such members larger than
// kMaxTotalBytes together.
std::vector<VMember> ReadOdxMembers(std::string_view archive, const std::string& sourceName);

}  // namespace Kelmar::NPdxArchive

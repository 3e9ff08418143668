// The ODX files of a PDX package, read from the archive in memory. Internal
// to the model library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Kelmar::NPdxArchive {

// Keeps a hostile archive from exhausting time on its directory.
inline constexpr long long kMaxMembers = 10000;

struct VMember {
    std::string name;  // its path in the archive
    std::string bytes;
};

// Every member whose name ends in ".odx" or ".odx-" and a suffix (any case),
// in archive order. VOdxError (naming `sourceName`) for an archive that
// cannot be read, with more than kMaxMembers members, or with such members
// larger than `maxOdxBytes` uncompressed together: refused by their declared
// sizes before anything is inflated, and inflating stops at the limit
// whatever the archive declares.
std::vector<VMember> ReadOdxMembers(std::string_view archive, const std::string& sourceName, std::size_t maxOdxBytes);

// "256 MiB", or the number of bytes where that is not a whole number of MiB.
std::string SizeText(std::size_t bytes);

}  // namespace Kelmar::NPdxArchive

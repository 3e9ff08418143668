// Where a virtual operation stands in its class's table, for the tests that a
// caller built against an earlier header still reaches each operation.
#pragma once

#include <cstddef>
#include <cstring>

namespace NTestEnvironment {

// The slot of a virtual operation in its class's table. Under the Itanium
// C++ ABI (GCC, Clang, MinGW) a pointer to a virtual member holds one more
// than the operation's offset in the table, in bytes.
template <class F>
std::ptrdiff_t VirtualSlot(F pMember) {
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2] = {};
    std::memcpy(words, &pMember, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

}  // namespace NTestEnvironment

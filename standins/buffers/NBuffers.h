// The host's buffer library: scratch buffers that a caller borrows and never
// frees. A buffer stays valid and unchanged until the next request to the
// provider that lent it.
#pragma once

#include <cstddef>

#include "standins/buffers/BuffersExport.h"

// The two operations come first in the table of virtual operations, in this
// order, and the destructor after them, as the host's library has them.
class LUMIVAR_BUFFERS_API IBuffers {
public:
    // A writable buffer of at least `count` bytes, or null when none can be had.
    virtual char* GetNarrowBuffer(std::size_t count) = 0;

    // A writable buffer of at least `count` wide characters, or null.
    virtual wchar_t* GetWideBuffer(std::size_t count) = 0;

    virtual ~IBuffers() = default;
};

namespace NBuffers {

// The provider of scratch buffers for text conversion. Its buffers grow as
// needed and are reused from one request to the next.
LUMIVAR_BUFFERS_API IBuffers& GetTextConvBuffers();

// A provider that never has a buffer to lend, for callers that need to see
// how conversions behave without one.
LUMIVAR_BUFFERS_API IBuffers& GetNullBuffers();

}  // namespace NBuffers

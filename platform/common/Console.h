// What both sides' console output shares. Internal to the library.
#pragma once

#include "platform/Console.h"

namespace NPlatformCommon {

// Flushes what the process buffered for the stream's descriptor in the C++
// narrow and wide streams and the C stream, leaving the C++ streams' states
// as they were, so that a line written to the descriptor itself comes after
// it.
void FlushBuffered(NPlatform::VStandardStream stream);

}  // namespace NPlatformCommon

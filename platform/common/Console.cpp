/*
 * Drains the process's output buffers ahead of direct descriptor writes and echoes text lines to
 * standard output.
 */
#include "platform/common/Console.h"

#include <cstdio>
#include <iostream>

namespace {

template <typename Stream>
void FlushKeepingState(Stream& stream) {
    const std::ios_base::iostate state = stream.rdstate();
    stream.flush();
    // Replaces the whole state, dropping any error bit the flush raised.
    stream.clear(state);
}

}  // namespace

namespace NPlatformCommon {

void FlushBuffered(NPlatform::VStandardStream stream) {
    if (stream == NPlatform::VStandardStream::Error) {
        FlushKeepingState(std::cerr);
        FlushKeepingState(std::wcerr);
        FlushKeepingState(std::clog);
        FlushKeepingState(std::wclog);
        // Last, because C++ streams synchronized with stdio pass their bytes into this buffer.
        std::fflush(stderr);
    } else {
        FlushKeepingState(std::cout);
        FlushKeepingState(std::wcout);
        std::fflush(stdout);
    }
}

}  // namespace NPlatformCommon

namespace NPlatform {

void EchoLine(const wchar_t* pText) {
    // Null prints nothing, not even an empty line.
    if (pText == nullptr) {
        return;
    }
    WriteLine(VStandardStream::Output, pText);
}

}  // namespace NPlatform

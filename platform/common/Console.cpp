#include "platform/common/Console.h"

#include <cstdio>
#include <ios>
#include <istream>
#include <ostream>

// The standard streams, as <iostream> declares them. <iostream> itself is not
// included: with GCC 12's library it puts an object into every file that
// includes it whose constructor the loader runs, and loading this library
// does no work. The streams are made ready at the first flush instead.
namespace std {
extern ostream cout;
extern ostream cerr;
extern ostream clog;
extern wostream wcout;
extern wostream wcerr;
extern wostream wclog;
}  // namespace std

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
    // Constructs the standard streams unless something has already.
    static const std::ios_base::Init sStreamsReady;
    if (stream == NPlatform::VStandardStream::Error) {
        FlushKeepingState(std::cerr);
        FlushKeepingState(std::wcerr);
        FlushKeepingState(std::clog);
        FlushKeepingState(std::wclog);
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

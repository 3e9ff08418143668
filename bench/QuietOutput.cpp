/*
 * Redirects at descriptor level, so children started meanwhile inherit the silence too.
 */
#include "bench/QuietOutput.h"

#include <cstdio>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Text still buffered when descriptor 1 switches would come out at the wrong target.
void FlushAll() {
    std::cout.flush();
    std::wcout.flush();
    std::fflush(stdout);
}

}  // namespace

VQuietOutput::VQuietOutput() {
    FlushAll();
    mSaved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    ::close(null);
}

VQuietOutput::~VQuietOutput() {
    FlushAll();
    ::dup2(mSaved, 1);
    ::close(mSaved);
}

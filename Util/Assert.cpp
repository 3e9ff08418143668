#include "Util/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace NAssert {

void Fail(const char* expression, const char* file, unsigned long line) {
    // Standard error is unbuffered, but whatever the program wrote before may
    // still sit in stdout's buffer; flush both so the message is the last word.
    std::fflush(stdout);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %lu\n", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace NAssert

// Assertions that stay active in every build. A failed one writes the
// expression, the source file and the line to standard error and aborts.
#pragma once

namespace NAssert {
[[noreturn]] void Fail(const char* expression, const char* file, unsigned long line);
}

#define LUMIVAR_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : ::NAssert::Fail(#expression, __FILE__, __LINE__))

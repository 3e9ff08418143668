// Test-only entry points of the Linux platform layer: the same operations as
// Win32.h with what they would take from the system given as arguments.
// The shipped library does not export them; tests reach them through the
// static library lumivar_platform_testing. The component never uses them.
#pragma once

#include <string>

#include "platform/Win32.h"

#if !defined(_WIN32)

namespace NPlatformInternal {

// GetTempPathW with the base of the private fallback directory given: when
// TMPDIR is not usable the result is pFallbackBase + "/lumivar-UID/".
// GetTempPathW itself is this with "/tmp".
DWORD GetTempPathWithFallbackBase(const char* pFallbackBase, DWORD nBufferLength, LPWSTR lpBuffer);
// NPlatform::TempDirectoryProblem with the same base.
std::string TempDirectoryProblemWithFallbackBase(const char* pFallbackBase);

}  // namespace NPlatformInternal

#endif

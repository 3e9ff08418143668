// The component's temporary files, directly in the temporary directory.
#pragma once

#include <string>

// The path of `fileName` in `tempDir`; empty when there is no temporary
// directory, so that the current directory is never used instead.
inline std::wstring TempFilePath(const std::wstring& tempDir, const wchar_t* fileName) {
    return tempDir.empty() ? std::wstring() : tempDir + fileName;
}

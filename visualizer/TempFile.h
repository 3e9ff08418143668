// The component's temporary files, directly in the temporary directory.
#pragma once

#include <string>

#include "platform/NarrowPaths.h"

// The path of `fileName` in `tempDir`; empty when there is no temporary
// directory, so that the current directory is never used instead.
inline std::wstring TempFilePath(const std::wstring& tempDir, const wchar_t* fileName) {
    return tempDir.empty() ? std::wstring() : tempDir + fileName;
}

// The temporary directory as the layout tool's arguments carry it: by its
// short name where the tool would receive it in a code page that cannot hold
// it (NPlatform::NarrowArgumentPath); as it is when it has no such form,
// which Render refuses before any command.
inline std::wstring ToolTempDir(const std::wstring& tempDir) {
    return NPlatform::NarrowArgumentPath(tempDir).value_or(tempDir);
}

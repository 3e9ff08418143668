// The component's temporary files, directly in the temporary directory.
#pragma once

#include <ios>
#include <string>

#include "platform/Platform.h"

// Opens `fileName` in `tempDir` with `mode`. false when there is no
// temporary directory (the current directory is never used instead) or the
// file cannot be opened.
template <class Stream>
bool OpenTempFile(Stream& stream, const std::wstring& tempDir, const wchar_t* fileName, std::ios::openmode mode) {
    if (tempDir.empty()) {
        return false;
    }
    stream.open(NPlatform::PathFromWide(tempDir + fileName), mode);
    return stream.is_open();
}

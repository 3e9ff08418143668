// The component's own files, on Windows: opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so that a link is opened itself and not
// followed, and refused when it is a reparse point (a symbolic link or a
// junction) or not a plain file of a single link. Their access is what the
// temporary directory gives its files: the user's own.
#include <algorithm>
#include <string>

#include "platform/PrivateFiles.h"
#include "platform/Win32.h"

namespace NPlatform {

VPrivateFile::VPrivateFile(const std::wstring& path, VMode mode) : mFile(-1) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case VMode::Truncate:
            access = GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
        case VMode::Read:
            break;
        case VMode::Keep:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            break;
    }
    const HANDLE file =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        info.nNumberOfLinks != 1 || GetFileType(file) != FILE_TYPE_DISK ||
        (mode == VMode::Truncate && !SetEndOfFile(file))) {
        CloseHandle(file);
        return;
    }
    mFile = reinterpret_cast<std::intptr_t>(file);
}

VPrivateFile::~VPrivateFile() {
    if (IsOpen()) {
        CloseHandle(reinterpret_cast<HANDLE>(mFile));
    }
}

bool VPrivateFile::IsOpen() const {
    return mFile != -1;
}

bool VPrivateFile::Write(std::string_view bytes) {
    while (IsOpen() && !bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(mFile), bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return IsOpen();
}

bool VPrivateFile::ReadAll(std::string& bytes) {
    bytes.clear();
    const HANDLE file = reinterpret_cast<HANDLE>(mFile);
    if (!IsOpen() || SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return false;
    }
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(buffer, got);
    }
}

VPrivateFile::VTry VPrivateFile::TryLockExclusive() {
    if (!IsOpen()) {
        return VTry::Failed;
    }
    OVERLAPPED whole{};
    if (LockFileEx(reinterpret_cast<HANDLE>(mFile), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &whole)) {
        return VTry::Held;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? VTry::Busy : VTry::Failed;
}

}  // namespace NPlatform

// Environment and temporary directory of the Linux platform layer.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/ProcessDirs.h"
#include "platform/Win32.h"
#include "platform/linux/Linux.h"
#include "platform/testing/TempPath.h"

using NLinuxPlatform::Utf16ToUtf8;
using NLinuxPlatform::Utf8ToUtf16;

// Environment
//
// The value is read from the environment at every call and converted from
// UTF-8 (invalid bytes become U+FFFD). Each name has its own result buffer,
// which the next call for the same name replaces; the results for other names
// stay valid. A name that is not valid UTF-16, is empty or holds "=" is never
// set.

namespace {

struct VEnvironmentCache {
    std::mutex mutex;
    std::map<std::string, std::wstring> values;
};

VEnvironmentCache& EnvironmentCache() {
    // Never destroyed: results stay valid during static destruction.
    static VEnvironmentCache* const pCache = new VEnvironmentCache;
    return *pCache;
}

}  // namespace

wchar_t* _wgetenv(const wchar_t* varname) {
    if (varname == nullptr) {
        return nullptr;
    }
    try {
        bool valid = false;
        const std::string name = Utf16ToUtf8(varname, std::wcslen(varname), &valid);
        if (!valid || name.empty() || name.find('=') != std::string::npos) {
            return nullptr;
        }
        VEnvironmentCache& cache = EnvironmentCache();
        const std::lock_guard<std::mutex> lock(cache.mutex);
        const char* pValue = std::getenv(name.c_str());
        if (pValue == nullptr) {
            cache.values.erase(name);
            return nullptr;
        }
        std::wstring& slot = cache.values[name];
        slot = Utf8ToUtf16(pValue, std::strlen(pValue));
        return slot.data();
    } catch (const std::bad_alloc&) {
        // Memory exhaustion is the caller's to handle, not "not set".
        throw;
    } catch (...) {
        return nullptr;
    }
}

// Temporary directory
//
// TMPDIR when it is an absolute, valid UTF-8 path naming an existing
// directory that neither its group nor every user may write; otherwise BASE/lumivar-UID (BASE
// is /tmp), made with mode 0700 when missing and used only when it is a real
// directory (not a symbolic link), owned by the effective user and writable
// by no one else. A directory that any user may write (the shared /tmp
// itself) is never the result: the component's temporary file names are
// fixed, and there another user could plant them as links.

namespace {

std::string WithOneTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

std::optional<std::string> TempDirFromEnvironment() {
    const char* pValue = std::getenv("TMPDIR");
    if (pValue == nullptr || pValue[0] != '/') {
        return std::nullopt;
    }
    bool valid = false;
    (void)Utf8ToUtf16(pValue, std::strlen(pValue), &valid);
    struct stat info {};
    if (!valid || ::stat(pValue, &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::nullopt;
    }
    return WithOneTrailingSlash(pValue);
}

// `pProblem`, when given, receives why there is no directory.
std::optional<std::string> PrivateTempDir(const char* pBase, std::string* pProblem = nullptr) {
    const auto refuse = [pProblem](const std::string& problem) -> std::optional<std::string> {
        if (pProblem != nullptr) {
            *pProblem = problem;
        }
        return std::nullopt;
    };
    if (pBase == nullptr || pBase[0] != '/') {
        return refuse("no absolute base for a private temporary directory");
    }
    std::string base(pBase);
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (base == "/") {
        base.clear();
    }
    const uid_t uid = ::geteuid();
    const std::string dir = base + "/lumivar-" + std::to_string(uid);
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return refuse(dir + ": " + std::strerror(errno));
        }
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return refuse(dir + " cannot be made: " + std::strerror(errno));
        }
        if (::lstat(dir.c_str(), &info) != 0) {
            return refuse(dir + ": " + std::strerror(errno));
        }
    }
    if (S_ISLNK(info.st_mode)) {
        return refuse(dir + " is a symbolic link, not a directory of the user's own");
    }
    if (!S_ISDIR(info.st_mode)) {
        return refuse(dir + " is not a directory");
    }
    if (info.st_uid != uid) {
        return refuse(dir + " belongs to user " + std::to_string(info.st_uid) + ", not to user " + std::to_string(uid));
    }
    if ((info.st_mode & 022) != 0) {
        char mode[8] = {};
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned int>(info.st_mode & 07777));
        return refuse(dir + " may be written by other users (mode " + mode + ")");
    }
    return dir + "/";
}

}  // namespace

namespace NPlatformInternal {

DWORD GetTempPathWithFallbackBase(const char* pFallbackBase, DWORD nBufferLength, LPWSTR lpBuffer) {
    try {
        std::optional<std::string> dir = TempDirFromEnvironment();
        if (!dir) {
            dir = PrivateTempDir(pFallbackBase);
        }
        if (!dir) {
            return 0;
        }
        bool valid = false;
        const std::wstring wide = Utf8ToUtf16(dir->data(), dir->size(), &valid);
        if (!valid || wide.size() >= 0xFFFFFFFFu) {
            return 0;
        }
        const auto length = static_cast<DWORD>(wide.size());
        if (lpBuffer == nullptr || nBufferLength < length + 1) {
            return length + 1;  // the size needed, NUL included; nothing written
        }
        wide.copy(lpBuffer, wide.size());
        lpBuffer[length] = L'\0';
        return length;
    } catch (const std::bad_alloc&) {
        // Memory exhaustion is the caller's to handle, not "no directory".
        throw;
    } catch (...) {
        return 0;
    }
}

std::string TempDirectoryProblemWithFallbackBase(const char* pFallbackBase) {
    if (TempDirFromEnvironment()) {
        return {};
    }
    std::string problem;
    return PrivateTempDir(pFallbackBase, &problem) ? std::string() : problem;
}

}  // namespace NPlatformInternal

namespace NPlatform {

std::string TempDirectoryProblem() {
    return NPlatformInternal::TempDirectoryProblemWithFallbackBase("/tmp");
}

}  // namespace NPlatform

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    return NPlatformInternal::GetTempPathWithFallbackBase("/tmp", nBufferLength, lpBuffer);
}

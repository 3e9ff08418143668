// The platform layer on Linux: the Windows operations of Platform.h and the
// window stand-in of WindowStandIn.h, implemented on POSIX and Linux calls.
//
// Sections:
//   1. Unicode helpers (UTF-8 and UTF-16 codecs, Windows-1252 tables)
//   2. Code-page conversion (MultiByteToWideChar, WideCharToMultiByte)
//   3. Environment (_wgetenv)
//   4. Temporary directory (GetTempPathW)
//   5. Paths and echo (NPlatform)
//   6. Handles and processes (CreateProcessW, WaitForInputIdle, CloseHandle)
//   7. Message queues and windows (NWindowStandIn, PeekMessageW, ...)
//   8. The wait (MsgWaitForMultipleObjects)
//   9. Cursor (LoadCursorW, SetCursor, NWindowStandIn::GetCursor)
//
// Wide text is UTF-16 held in wchar_t (32 bits here): every unit is at most
// 0xFFFF and characters beyond the Basic Multilingual Plane are surrogate
// pairs. A wchar_t above 0xFFFF (or negative) in input is treated as invalid.
#include "platform/Platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/PlatformInternal.h"
#include "platform/WindowStandIn.h"

extern char** environ;

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

// ===========================================================================
// 1. Unicode helpers
// ===========================================================================
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The most units a conversion result may have: results are counted in int.
constexpr std::size_t kMaxResultUnits = static_cast<std::size_t>(INT_MAX);

// Windows-1252 bytes 0x80 to 0x9F. The five positions Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same
// value, as Windows maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

wchar_t Cp1252ToUnit(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return static_cast<wchar_t>(kCp1252High[byte - 0x80]);
    }
    return static_cast<wchar_t>(byte);
}

// The Windows-1252 byte of a UTF-16 unit, or -1 when it has none.
int UnitToCp1252(std::uint32_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<int>(unit);
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == unit) {
            return 0x80 + i;
        }
    }
    return -1;
}

// Decodes UTF-8 into code points. Each maximal subpart of an ill-formed
// sequence becomes one U+FFFD (Unicode's recommended practice, which Windows
// follows): a lead byte with the continuation bytes that fit it so far, or a
// single byte that cannot start a sequence. `emit(char32_t)` returns false to
// stop; DecodeUtf8 then returns false. `pSawInvalid`, when given, is set when
// any replacement was made.
template <typename Emit>
bool DecodeUtf8(const unsigned char* p, std::size_t n, Emit&& emit, bool* pSawInvalid = nullptr) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            if (!emit(static_cast<char32_t>(lead))) {
                return false;
            }
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) {
                lo = 0xA0;  // no overlong forms
            } else if (lead == 0xED) {
                hi = 0x9F;  // no surrogates
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) {
                lo = 0x90;  // no overlong forms
            } else if (lead == 0xF4) {
                hi = 0x8F;  // nothing above U+10FFFF
            }
        } else {
            // 0x80..0xC1 and 0xF5..0xFF never start a sequence.
            if (pSawInvalid) {
                *pSawInvalid = true;
            }
            if (!emit(kReplacement)) {
                return false;
            }
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int got = 0;
        while (got < need && j < n && p[j] >= lo && p[j] <= hi) {
            cp = (cp << 6) | (p[j] & 0x3F);
            lo = 0x80;
            hi = 0xBF;
            ++got;
            ++j;
        }
        if (got < need) {
            cp = kReplacement;
            if (pSawInvalid) {
                *pSawInvalid = true;
            }
        }
        if (!emit(cp)) {
            return false;
        }
        i = j;  // a failed sequence resumes at the byte that broke it
    }
    return true;
}

// Decodes UTF-16 units into code points; an unpaired surrogate or a unit
// above 0xFFFF becomes U+FFFD.
template <typename Emit>
bool DecodeUtf16(const wchar_t* p, std::size_t n, Emit&& emit, bool* pSawInvalid = nullptr) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto unit = static_cast<std::uint32_t>(p[i]);
        char32_t cp = kReplacement;
        if (unit > 0xFFFF || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            // invalid: stays U+FFFD
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < n) {
                const auto next = static_cast<std::uint32_t>(p[i + 1]);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    cp = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                    ++i;
                }
            }
        } else {
            cp = unit;
        }
        if (cp == kReplacement && unit != 0xFFFD && pSawInvalid) {
            *pSawInvalid = true;
        }
        if (!emit(cp)) {
            return false;
        }
    }
    return true;
}

// Output of a conversion: writes into a caller's buffer of `capacity` units,
// or only counts when the capacity is 0. Never writes past the buffer; Put
// returns false when the buffer is full or the count would leave int.
template <typename T>
class VOutput {
public:
    VOutput(T* pData, int capacity) : mpData(pData), mCapacity(static_cast<std::size_t>(capacity)) {}

    bool Put(T value) {
        if (mCount >= kMaxResultUnits) {
            return false;
        }
        if (mCapacity != 0) {
            if (mCount >= mCapacity) {
                return false;
            }
            mpData[mCount] = value;
        }
        ++mCount;
        return true;
    }

    int Count() const { return static_cast<int>(mCount); }

private:
    T* mpData;
    std::size_t mCapacity;
    std::size_t mCount = 0;
};

template <typename Out>
bool PutUtf16(Out& out, char32_t cp) {
    if (cp < 0x10000) {
        return out.Put(static_cast<wchar_t>(cp));
    }
    cp -= 0x10000;
    return out.Put(static_cast<wchar_t>(0xD800 + (cp >> 10))) && out.Put(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
}

template <typename Out>
bool PutUtf8(Out& out, char32_t cp) {
    if (cp < 0x80) {
        return out.Put(static_cast<char>(cp));
    }
    if (cp < 0x800) {
        return out.Put(static_cast<char>(0xC0 | (cp >> 6))) && out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    if (cp < 0x10000) {
        return out.Put(static_cast<char>(0xE0 | (cp >> 12))) &&
               out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))) && out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out.Put(static_cast<char>(0xF0 | (cp >> 18))) && out.Put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F))) &&
           out.Put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))) && out.Put(static_cast<char>(0x80 | (cp & 0x3F)));
}

// Appends to a std::string or std::wstring (may throw std::bad_alloc).
template <typename S>
struct VAppender {
    S& text;
    bool Put(typename S::value_type value) {
        text.push_back(value);
        return true;
    }
};

// UTF-16 -> UTF-8, replacing what is invalid; `pValid`, when given, tells
// whether the input was valid UTF-16.
std::string Utf16ToUtf8(const wchar_t* p, std::size_t n, bool* pValid = nullptr) {
    std::string result;
    result.reserve(n);
    VAppender<std::string> out{result};
    bool sawInvalid = false;
    DecodeUtf16(p, n, [&](char32_t cp) { return PutUtf8(out, cp); }, &sawInvalid);
    if (pValid) {
        *pValid = !sawInvalid;
    }
    return result;
}

// UTF-8 -> UTF-16, replacing what is invalid; `pValid` as above.
std::wstring Utf8ToUtf16(const char* p, std::size_t n, bool* pValid = nullptr) {
    std::wstring result;
    result.reserve(n);
    VAppender<std::wstring> out{result};
    bool sawInvalid = false;
    DecodeUtf8(
        reinterpret_cast<const unsigned char*>(p), n, [&](char32_t cp) { return PutUtf16(out, cp); }, &sawInvalid);
    if (pValid) {
        *pValid = !sawInvalid;
    }
    return result;
}

}  // namespace

// ===========================================================================
// 2. Code-page conversion
// ===========================================================================
//
// As Windows does for flags 0: exactly the given length is converted (-1: up
// to and including the terminating NUL); a capacity of 0 asks for the size
// needed; a result that does not fit gives 0 (units up to the capacity may
// have been written, none past it); zero length, a negative length other than
// -1, a negative capacity, null input, a null output with a capacity, nonzero
// flags or a code page other than 1252 and 65001 give 0.
//
// Windows-1252 output: a unit without a Windows-1252 byte becomes "?" (or the
// caller's lpDefaultChar), and *lpUsedDefaultChar tells whether that happened.
// Unlike Windows, no "best fit" substitutes are made (Windows turns, say,
// U+0100 into "A"); each such unit, surrogate halves included, gives one "?".
// For UTF-8, lpDefaultChar and lpUsedDefaultChar must be null, as on Windows.

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    if (dwFlags != 0 || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && lpWideCharStr == nullptr)) {
        return 0;
    }
    if (CodePage != 1252 && CodePage != CP_UTF8) {
        return 0;
    }
    std::size_t length = static_cast<std::size_t>(cbMultiByte);
    if (cbMultiByte == -1) {
        length = std::strlen(lpMultiByteStr) + 1;
        if (length > kMaxResultUnits) {
            return 0;
        }
    }
    const auto* pBytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    VOutput<wchar_t> out(lpWideCharStr, cchWideChar);
    bool ok = true;
    if (CodePage == 1252) {
        for (std::size_t i = 0; ok && i < length; ++i) {
            ok = out.Put(Cp1252ToUnit(pBytes[i]));
        }
    } else {
        ok = DecodeUtf8(pBytes, length, [&](char32_t cp) { return PutUtf16(out, cp); });
    }
    return ok ? out.Count() : 0;
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, char* lpMultiByteStr,
                        int cbMultiByte, LPCCH lpDefaultChar, BOOL* lpUsedDefaultChar) {
    if (dwFlags != 0 || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
        return 0;
    }
    if (CodePage == CP_UTF8) {
        if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
            return 0;
        }
    } else if (CodePage != 1252) {
        return 0;
    }
    std::size_t length = static_cast<std::size_t>(cchWideChar);
    if (cchWideChar == -1) {
        length = std::wcslen(lpWideCharStr) + 1;
        if (length > kMaxResultUnits) {
            return 0;
        }
    }
    VOutput<char> out(lpMultiByteStr, cbMultiByte);
    bool ok = true;
    if (CodePage == 1252) {
        const char defaultChar = lpDefaultChar ? *lpDefaultChar : '?';
        bool usedDefault = false;
        for (std::size_t i = 0; ok && i < length; ++i) {
            const int byte = UnitToCp1252(static_cast<std::uint32_t>(lpWideCharStr[i]));
            if (byte < 0) {
                usedDefault = true;
                ok = out.Put(defaultChar);
            } else {
                ok = out.Put(static_cast<char>(byte));
            }
        }
        if (ok && lpUsedDefaultChar) {
            *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
        }
    } else {
        ok = DecodeUtf16(lpWideCharStr, length, [&](char32_t cp) { return PutUtf8(out, cp); });
    }
    return ok ? out.Count() : 0;
}

// ===========================================================================
// 3. Environment
// ===========================================================================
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
    } catch (...) {
        return nullptr;
    }
}

// ===========================================================================
// 4. Temporary directory
// ===========================================================================
//
// TMPDIR when it is an absolute, valid UTF-8 path naming an existing
// directory that not every user may write; otherwise BASE/lumivar-UID (BASE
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
    if (!valid || ::stat(pValue, &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & S_IWOTH) != 0) {
        return std::nullopt;
    }
    return WithOneTrailingSlash(pValue);
}

std::optional<std::string> PrivateTempDir(const char* pBase) {
    if (pBase == nullptr || pBase[0] != '/') {
        return std::nullopt;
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
            return std::nullopt;
        }
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::nullopt;
        }
        if (::lstat(dir.c_str(), &info) != 0) {
            return std::nullopt;
        }
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & 022) != 0) {
        return std::nullopt;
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
    } catch (...) {
        return 0;
    }
}

}  // namespace NPlatformInternal

DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    return NPlatformInternal::GetTempPathWithFallbackBase("/tmp", nBufferLength, lpBuffer);
}

// ===========================================================================
// 5. Paths and echo
// ===========================================================================
//
// The echo bypasses the standard streams: glibc fixes a stream's orientation
// at its first use, so std::wcout after narrow output (or std::cout after wide
// output) writes nothing and fails. What the host buffered in std::cout,
// std::wcout and stdout is flushed first, so the order of lines holds; the
// streams' states are left as they were. The line goes to file descriptor 1
// as UTF-8, whole even when written in parts or interrupted; a closed pipe
// does not raise SIGPIPE.

namespace {

template <typename Stream>
void FlushKeepingState(Stream& stream) {
    const std::ios_base::iostate state = stream.rdstate();
    stream.flush();
    stream.clear(state);
}

// Writes all bytes to `fd`. SIGPIPE is held back while writing and a SIGPIPE
// that the write itself raised is taken back, so a closed reader gives an
// error instead of ending the process.
bool WriteAll(int fd, const char* pData, std::size_t size) {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    const bool wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    sigset_t previousMask;
    const bool masked = ::pthread_sigmask(SIG_BLOCK, &pipeSet, &previousMask) == 0;

    bool ok = true;
    bool brokenPipe = false;
    while (size > 0) {
        const ssize_t written = ::write(fd, pData, size);
        if (written > 0) {
            pData += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waitFor{fd, POLLOUT, 0};
            if (::poll(&waitFor, 1, -1) >= 0 || errno == EINTR) {
                continue;
            }
        }
        brokenPipe = written < 0 && errno == EPIPE;
        ok = false;
        break;
    }

    if (masked) {
        if (brokenPipe && !wasPending) {
            const timespec noWait{0, 0};
            while (::sigtimedwait(&pipeSet, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }
    return ok;
}

}  // namespace

namespace NPlatform {

std::filesystem::path PathFromWide(const std::wstring& widePath) {
    // From a std::string, so that no locale conversion takes place.
    return std::filesystem::path(Utf16ToUtf8(widePath.data(), widePath.size()));
}

void EchoLine(const wchar_t* pText) {
    if (pText == nullptr) {
        return;
    }
    std::string line = Utf16ToUtf8(pText, std::wcslen(pText));
    line.push_back('\n');
    FlushKeepingState(std::cout);
    FlushKeepingState(std::wcout);
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace NPlatform

// ===========================================================================
// 6. Handles and processes
// ===========================================================================
//
// A HANDLE is a number in a process-wide table, never a pointer to memory:
// CloseHandle and the wait look the number up, so a stale or made-up handle
// gives FALSE or WAIT_FAILED and nothing is dereferenced. Numbers are never
// reused (windows draw from the same counter, so no HWND equals a HANDLE).
//
// CreateProcessW starts the program at lpApplicationName (no PATH search, as
// Windows with an application name) through posix_spawn, with argv {program,
// command line}: the command line reaches the program whole, as one
// argument, and the program splits it itself. Standard streams, other
// inheritable descriptors, the environment and, unless lpCurrentDirectory
// names another, the current directory are inherited; no shell is involved.
// The child starts with no signal blocked. lpEnvironment must be null (a
// Windows environment block is not supported). Creation flags are accepted
// and have no effect here.
//
// The process handle and the thread handle are two table entries sharing one
// VChildProcess, which owns the pidfd. When the last of them is closed the
// pidfd is closed and the child reaped if it has ended; a child still running
// then is handed to a detached thread that reaps it when it ends, so that no
// zombie stays behind. Both handles are signalled when the process has ended.

namespace {

std::atomic<std::uintptr_t> gNextObjectNumber{0x1000};

// A fresh number for a handle or window: a multiple of 4, as Windows handles
// are, and never 0.
std::uintptr_t NewObjectNumber() {
    return gNextObjectNumber.fetch_add(4, std::memory_order_relaxed);
}

class VChildProcess {
public:
    VChildProcess(pid_t pid, int pidFd) : mPid(pid), mPidFd(pidFd) {}
    ~VChildProcess() {
        ::close(mPidFd);
        Reap();
    }
    VChildProcess(const VChildProcess&) = delete;
    VChildProcess& operator=(const VChildProcess&) = delete;

    pid_t Pid() const { return mPid; }
    int PidFd() const { return mPidFd; }

private:
    void Reap() const noexcept {
        int status = 0;
        pid_t result = 0;
        do {
            result = ::waitpid(mPid, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result != 0) {
            return;  // reaped now, or by someone else (ECHILD)
        }
        try {
            std::thread([pid = mPid] {
                int endStatus = 0;
                while (::waitpid(pid, &endStatus, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (...) {
            // No thread to be had: the child stays a zombie once it ends.
        }
    }

    pid_t mPid;
    int mPidFd;
};

enum class VHandleKind { Process, Thread };

struct VHandleEntry {
    VHandleKind kind;
    std::shared_ptr<VChildProcess> pChild;
};

struct VHandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, VHandleEntry> entries;
};

VHandleTable& Handles() {
    static VHandleTable* const pTable = new VHandleTable;  // never destroyed
    return *pTable;
}

std::shared_ptr<VChildProcess> FindChild(HANDLE handle) {
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.entries.end() ? nullptr : it->second.pChild;
}

// posix_spawn's attribute and file-action objects, destroyed on every path.
class VSpawnSetup {
public:
    VSpawnSetup() {
        mAttrOk = ::posix_spawnattr_init(&mAttr) == 0;
        mActionsOk = ::posix_spawn_file_actions_init(&mActions) == 0;
    }
    ~VSpawnSetup() {
        if (mAttrOk) {
            ::posix_spawnattr_destroy(&mAttr);
        }
        if (mActionsOk) {
            ::posix_spawn_file_actions_destroy(&mActions);
        }
    }
    VSpawnSetup(const VSpawnSetup&) = delete;
    VSpawnSetup& operator=(const VSpawnSetup&) = delete;

    bool Prepare(const std::string* pDirectory) {
        if (!mAttrOk || !mActionsOk) {
            return false;
        }
        sigset_t none;
        sigemptyset(&none);
        if (::posix_spawnattr_setsigmask(&mAttr, &none) != 0 ||
            ::posix_spawnattr_setflags(&mAttr, POSIX_SPAWN_SETSIGMASK) != 0) {
            return false;
        }
        if (pDirectory != nullptr) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
            return ::posix_spawn_file_actions_addchdir_np(&mActions, pDirectory->c_str()) == 0;
#else
            return false;
#endif
        }
        return true;
    }

    const posix_spawnattr_t* Attr() const { return &mAttr; }
    const posix_spawn_file_actions_t* Actions() const { return &mActions; }

private:
    posix_spawnattr_t mAttr{};
    posix_spawn_file_actions_t mActions{};
    bool mAttrOk = false;
    bool mActionsOk = false;
};

// Ends and reaps a child that was started but cannot be handed out.
void Abandon(pid_t pid) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, SECURITY_ATTRIBUTES* /*lpProcessAttributes*/,
                    SECURITY_ATTRIBUTES* /*lpThreadAttributes*/, BOOL /*bInheritHandles*/, DWORD /*dwCreationFlags*/,
                    void* lpEnvironment, LPCWSTR lpCurrentDirectory, STARTUPINFOW* /*lpStartupInfo*/,
                    PROCESS_INFORMATION* lpProcessInformation) {
    if (lpApplicationName == nullptr || lpProcessInformation == nullptr || lpEnvironment != nullptr) {
        return FALSE;
    }
    try {
        bool valid = false;
        std::string program = Utf16ToUtf8(lpApplicationName, std::wcslen(lpApplicationName), &valid);
        if (!valid || program.empty()) {
            return FALSE;
        }
        std::string commandLine;
        if (lpCommandLine != nullptr) {
            commandLine = Utf16ToUtf8(lpCommandLine, std::wcslen(lpCommandLine));
        }
        std::optional<std::string> directory;
        if (lpCurrentDirectory != nullptr) {
            directory = Utf16ToUtf8(lpCurrentDirectory, std::wcslen(lpCurrentDirectory), &valid);
            if (!valid || directory->empty()) {
                return FALSE;
            }
        }
        char* argv[3] = {program.data(), lpCommandLine != nullptr ? commandLine.data() : nullptr, nullptr};

        // Everything that may fail for want of memory happens before the start.
        VHandleTable& table = Handles();
        {
            const std::lock_guard<std::mutex> lock(table.mutex);
            table.entries.reserve(table.entries.size() + 2);
        }
        VSpawnSetup setup;
        if (!setup.Prepare(directory ? &*directory : nullptr)) {
            return FALSE;
        }
        pid_t pid = -1;
        if (::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attr(), argv, environ) != 0) {
            return FALSE;  // glibc reports a failed exec here
        }
        const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidFd < 0) {
            Abandon(pid);
            return FALSE;
        }
        std::shared_ptr<VChildProcess> pChild;
        try {
            pChild = std::make_shared<VChildProcess>(pid, pidFd);
        } catch (...) {
            ::close(pidFd);
            Abandon(pid);
            return FALSE;
        }
        const std::uintptr_t processNumber = NewObjectNumber();
        const std::uintptr_t threadNumber = NewObjectNumber();
        try {
            const std::lock_guard<std::mutex> lock(table.mutex);
            table.entries.emplace(processNumber, VHandleEntry{VHandleKind::Process, pChild});
            try {
                table.entries.emplace(threadNumber, VHandleEntry{VHandleKind::Thread, pChild});
            } catch (...) {
                table.entries.erase(processNumber);
                throw;
            }
        } catch (...) {
            // Started but not to be handed out: end it; pChild reaps it.
            ::kill(pid, SIGKILL);
            return FALSE;
        }
        lpProcessInformation->hProcess = reinterpret_cast<HANDLE>(processNumber);
        lpProcessInformation->hThread = reinterpret_cast<HANDLE>(threadNumber);
        lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
        lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);  // the main thread's id is the pid
        return TRUE;
    } catch (...) {
        return FALSE;  // nothing was started
    }
}

DWORD WaitForInputIdle(HANDLE hProcess, DWORD /*dwMilliseconds*/) {
    // Programs here have no input queue to become idle: nothing to wait for.
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(hProcess));
    return it != table.entries.end() && it->second.kind == VHandleKind::Process ? 0 : WAIT_FAILED;
}

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<VChildProcess> pChild;  // released after the lock
    VHandleTable& table = Handles();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.entries.find(reinterpret_cast<std::uintptr_t>(hObject));
    if (it == table.entries.end()) {
        return FALSE;
    }
    pChild = std::move(it->second.pChild);
    table.entries.erase(it);
    return TRUE;
}

// ===========================================================================
// 7. Message queues and windows
// ===========================================================================
//
// Each thread gets a message queue at its first use of one (making a window,
// peeking, waiting, posting to itself). A queue holds posted messages in
// order and an eventfd that is readable exactly while messages are waiting,
// so the wait can sleep on it; any thread may post, the owner alone reads.
// At most 10000 messages wait in a queue, as on Windows; PostMessageW fails
// beyond that.
//
// A window is a table entry owned by the thread that made it: an enabled
// flag, the handler and the owner's queue. Its HWND is a number that is never
// reused and never dereferenced, so IsWindow on a destroyed window is FALSE.
// Only the owner thread may destroy a window (as on Windows); destroying drops
// the window's waiting messages and, when it was the foreground window,
// leaves no foreground window. A thread's windows are destroyed when it ends.
// No WM_DESTROY is sent.
//
// Locks: the window table's lock may be held while a queue's lock is taken,
// never the other way round; no lock is held while a handler runs, so a
// handler may destroy its window or post messages.

namespace {

constexpr std::size_t kMaxQueuedMessages = 10000;

DWORD TickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<DWORD>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                              static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

class VMessageQueue {
public:
    // Throws std::system_error when no eventfd can be had.
    VMessageQueue() : mWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (mWakeFd < 0) {
            throw std::system_error(errno, std::generic_category(), "eventfd");
        }
    }
    ~VMessageQueue() { ::close(mWakeFd); }
    VMessageQueue(const VMessageQueue&) = delete;
    VMessageQueue& operator=(const VMessageQueue&) = delete;

    int WakeFd() const { return mWakeFd; }

    // Caller holds the window table's lock when the message is for a window,
    // so that it cannot be destroyed between the lookup and the posting.
    bool Post(const MSG& message) {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (!mAlive || mMessages.size() >= kMaxQueuedMessages) {
            return false;
        }
        mMessages.push_back(message);  // may throw; then nothing was posted
        if (mMessages.size() == 1) {
            Signal();
        }
        return true;
    }

    bool Peek(MSG* pMessage, HWND hWnd, UINT filterMin, UINT filterMax, bool remove) {
        const std::lock_guard<std::mutex> lock(mMutex);
        const auto matches = [&](const MSG& message) {
            const bool windowMatches = hWnd == nullptr ||
                                       (hWnd == reinterpret_cast<HWND>(-1) ? message.hwnd == nullptr
                                                                            : message.hwnd == hWnd);
            const bool rangeMatches = (filterMin == 0 && filterMax == 0) ||
                                      (message.message >= filterMin && message.message <= filterMax);
            return windowMatches && rangeMatches;
        };
        const auto it = std::find_if(mMessages.begin(), mMessages.end(), matches);
        if (it == mMessages.end()) {
            return false;
        }
        *pMessage = *it;
        if (remove) {
            mMessages.erase(it);
            if (mMessages.empty()) {
                Reset();
            }
        }
        return true;
    }

    bool HasMessages() {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mMessages.empty()) {
            Reset();
            return false;
        }
        return true;
    }

    void DropMessagesFor(HWND hWnd) {
        const std::lock_guard<std::mutex> lock(mMutex);
        mMessages.erase(std::remove_if(mMessages.begin(), mMessages.end(),
                                       [hWnd](const MSG& message) { return message.hwnd == hWnd; }),
                        mMessages.end());
        if (mMessages.empty()) {
            Reset();
        }
    }

    // The owner thread has ended: nothing more is posted or kept.
    void Close() {
        const std::lock_guard<std::mutex> lock(mMutex);
        mAlive = false;
        mMessages.clear();
        Reset();
    }

private:
    void Signal() const {
        const std::uint64_t one = 1;
        while (::write(mWakeFd, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    void Reset() const {
        std::uint64_t count = 0;
        while (::read(mWakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }

    std::mutex mMutex;
    std::deque<MSG> mMessages;
    bool mAlive = true;
    int mWakeFd;
};

struct VWindow {
    std::shared_ptr<const NWindowStandIn::Handler> pHandler;
    std::shared_ptr<VMessageQueue> pQueue;  // the owner thread's
    bool enabled = true;
};

struct VWindowTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, VWindow> windows;
    std::uintptr_t foreground = 0;
};

VWindowTable& Windows() {
    static VWindowTable* const pTable = new VWindowTable;  // never destroyed
    return *pTable;
}

std::uintptr_t WindowNumber(HWND hWnd) {
    return reinterpret_cast<std::uintptr_t>(hWnd);
}

// Destroys the windows of a thread that ends and closes its queue.
void EndThreadWindows(const std::shared_ptr<VMessageQueue>& pQueue) {
    std::vector<VWindow> ended;  // released after the lock
    {
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        for (auto it = table.windows.begin(); it != table.windows.end();) {
            if (it->second.pQueue == pQueue) {
                if (table.foreground == it->first) {
                    table.foreground = 0;
                }
                try {
                    ended.push_back(std::move(it->second));
                } catch (...) {
                    // released under the lock instead
                }
                it = table.windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    pQueue->Close();
}

class VThreadState {
public:
    VThreadState() = default;
    ~VThreadState() {
        if (mpQueue) {
            EndThreadWindows(mpQueue);
        }
    }
    VThreadState(const VThreadState&) = delete;
    VThreadState& operator=(const VThreadState&) = delete;

    // The calling thread's queue, made at first use; null when none can be had.
    const std::shared_ptr<VMessageQueue>& Queue() {
        if (!mpQueue) {
            try {
                mpQueue = std::make_shared<VMessageQueue>();
            } catch (...) {
                mpQueue.reset();
            }
        }
        return mpQueue;
    }

private:
    std::shared_ptr<VMessageQueue> mpQueue;
};

VThreadState& ThreadState() {
    thread_local VThreadState state;
    return state;
}

}  // namespace

namespace NWindowStandIn {

HWND CreateWindow(Handler handler) {
    try {
        const std::shared_ptr<VMessageQueue>& pQueue = ThreadState().Queue();
        if (!pQueue) {
            return nullptr;
        }
        VWindow window{std::make_shared<const Handler>(std::move(handler)), pQueue, true};
        const std::uintptr_t number = NewObjectNumber();
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        table.windows.emplace(number, std::move(window));
        return reinterpret_cast<HWND>(number);
    } catch (...) {
        return nullptr;
    }
}

BOOL DestroyWindow(HWND hWnd) {
    std::optional<VWindow> ended;  // released after the lock
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.windows.find(WindowNumber(hWnd));
    if (it == table.windows.end() || it->second.pQueue != ThreadState().Queue()) {
        return FALSE;  // not a window, or another thread's
    }
    it->second.pQueue->DropMessagesFor(hWnd);
    if (table.foreground == it->first) {
        table.foreground = 0;
    }
    ended.emplace(std::move(it->second));
    table.windows.erase(it);
    return TRUE;
}

BOOL SetForegroundWindow(HWND hWnd) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    if (hWnd != nullptr && table.windows.find(WindowNumber(hWnd)) == table.windows.end()) {
        return FALSE;
    }
    table.foreground = WindowNumber(hWnd);
    return TRUE;
}

BOOL PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const MSG posted{hWnd, message, wParam, lParam, TickCount(), POINT{0, 0}};
    try {
        if (hWnd == nullptr) {
            // A thread message, for the calling thread's own queue.
            const std::shared_ptr<VMessageQueue>& pQueue = ThreadState().Queue();
            return pQueue && pQueue->Post(posted) ? TRUE : FALSE;
        }
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        const auto it = table.windows.find(WindowNumber(hWnd));
        if (it == table.windows.end()) {
            return FALSE;
        }
        return it->second.pQueue->Post(posted) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace NWindowStandIn

HWND GetForegroundWindow() {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    return reinterpret_cast<HWND>(table.foreground);
}

BOOL IsWindow(HWND hWnd) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    return table.windows.find(WindowNumber(hWnd)) != table.windows.end() ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.windows.find(WindowNumber(hWnd));
    return it != table.windows.end() && it->second.enabled ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    VWindowTable& table = Windows();
    const std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.windows.find(WindowNumber(hWnd));
    if (it == table.windows.end()) {
        return FALSE;
    }
    const bool wasDisabled = !it->second.enabled;
    it->second.enabled = bEnable != FALSE;
    return wasDisabled ? TRUE : FALSE;  // nonzero: the window was disabled before
}

BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (lpMsg == nullptr) {
        return FALSE;
    }
    const std::shared_ptr<VMessageQueue>& pQueue = ThreadState().Queue();
    if (!pQueue) {
        return FALSE;
    }
    return pQueue->Peek(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* lpMsg) {
    // No character messages are made; key messages count as translated.
    if (lpMsg == nullptr) {
        return FALSE;
    }
    constexpr UINT kKeyUp = 0x0101;
    constexpr UINT kSysKeyDown = 0x0104;
    constexpr UINT kSysKeyUp = 0x0105;
    const UINT message = lpMsg->message;
    return message == WM_KEYDOWN || message == kKeyUp || message == kSysKeyDown || message == kSysKeyUp ? TRUE
                                                                                                        : FALSE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
    if (lpMsg == nullptr || lpMsg->hwnd == nullptr) {
        return 0;
    }
    std::shared_ptr<const NWindowStandIn::Handler> pHandler;
    {
        VWindowTable& table = Windows();
        const std::lock_guard<std::mutex> lock(table.mutex);
        const auto it = table.windows.find(WindowNumber(lpMsg->hwnd));
        if (it == table.windows.end()) {
            return 0;  // destroyed meanwhile
        }
        pHandler = it->second.pHandler;
    }
    if (!pHandler || !*pHandler) {
        return 0;
    }
    // The handler is kept alive by pHandler even if it destroys its window.
    return (*pHandler)(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// ===========================================================================
// 8. The wait
// ===========================================================================
//
// Sleeps in ppoll on the processes' pidfds and, when dwWakeMask is nonzero,
// on the calling thread's queue eventfd. Handles are looked at first, lowest
// index first: an ended process stays signalled. Any nonzero wake mask counts
// every posted message. Up to 63 handles (as on Windows), process or thread
// handles; fWaitAll is not supported (WAIT_FAILED).

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
    constexpr DWORD kMaxHandles = 63;
    if (fWaitAll != FALSE || nCount > kMaxHandles || (nCount > 0 && pHandles == nullptr)) {
        return WAIT_FAILED;
    }
    try {
        // The children stay alive (pidfds open) for the whole wait, even if
        // another thread closes the handles meanwhile.
        std::vector<std::shared_ptr<VChildProcess>> children;
        children.reserve(nCount);
        for (DWORD i = 0; i < nCount; ++i) {
            std::shared_ptr<VChildProcess> pChild = FindChild(pHandles[i]);
            if (!pChild) {
                return WAIT_FAILED;
            }
            children.push_back(std::move(pChild));
        }
        std::shared_ptr<VMessageQueue> pQueue;
        if (dwWakeMask != 0) {
            pQueue = ThreadState().Queue();
            if (!pQueue) {
                return WAIT_FAILED;
            }
        }
        std::vector<pollfd> fds;
        fds.reserve(nCount + 1);
        for (const auto& pChild : children) {
            fds.push_back(pollfd{pChild->PidFd(), POLLIN, 0});
        }
        if (pQueue) {
            fds.push_back(pollfd{pQueue->WakeFd(), POLLIN, 0});
        }

        const bool infinite = dwMilliseconds == INFINITE;
        timespec deadline{};
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(dwMilliseconds / 1000);
        deadline.tv_nsec += static_cast<long>(dwMilliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        for (;;) {
            timespec remaining{};
            if (!infinite) {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                remaining.tv_sec = deadline.tv_sec - now.tv_sec;
                remaining.tv_nsec = deadline.tv_nsec - now.tv_nsec;
                if (remaining.tv_nsec < 0) {
                    remaining.tv_sec -= 1;
                    remaining.tv_nsec += 1000000000L;
                }
                if (remaining.tv_sec < 0) {
                    remaining = timespec{0, 0};
                }
            }
            for (pollfd& fd : fds) {
                fd.revents = 0;
            }
            const int ready = ::ppoll(fds.data(), fds.size(), infinite ? nullptr : &remaining, nullptr);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return WAIT_FAILED;
            }
            for (DWORD i = 0; i < nCount; ++i) {
                if ((fds[i].revents & POLLNVAL) != 0) {
                    return WAIT_FAILED;
                }
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    return WAIT_OBJECT_0 + i;
                }
            }
            if (pQueue && (fds[nCount].revents & POLLIN) != 0 && pQueue->HasMessages()) {
                return WAIT_OBJECT_0 + nCount;
            }
            if (ready == 0) {
                return WAIT_TIMEOUT;
            }
            // A stale wake-up (the queue was emptied meanwhile): wait on.
        }
    } catch (...) {
        return WAIT_FAILED;
    }
}

// ===========================================================================
// 9. Cursor
// ===========================================================================
//
// The system cursors, named by their resource numbers, each one fixed object
// for the life of the process. The current cursor is process-wide.

struct HCURSOR__ {
    WORD id;
};

namespace {

HCURSOR__ gSystemCursors[] = {
    {32512},  // IDC_ARROW
    {32513},  // IDC_IBEAM
    {32514},  // IDC_WAIT
    {32515},  // IDC_CROSS
    {32516},  // IDC_UPARROW
    {32642},  // IDC_SIZENWSE
    {32643},  // IDC_SIZENESW
    {32644},  // IDC_SIZEWE
    {32645},  // IDC_SIZENS
    {32646},  // IDC_SIZEALL
    {32648},  // IDC_NO
    {32649},  // IDC_HAND
    {32650},  // IDC_APPSTARTING
    {32651},  // IDC_HELP
};

std::atomic<HCURSOR> gCurrentCursor{nullptr};

}  // namespace

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
    // No module has cursor resources of its own, and none is named by text.
    const auto name = reinterpret_cast<std::uintptr_t>(lpCursorName);
    if (hInstance != nullptr || name > 0xFFFF) {
        return nullptr;
    }
    for (HCURSOR__& cursor : gSystemCursors) {
        if (cursor.id == name) {
            return &cursor;
        }
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor) {
    return gCurrentCursor.exchange(hCursor);
}

namespace NWindowStandIn {

HCURSOR GetCursor() {
    return gCurrentCursor.load();
}

}  // namespace NWindowStandIn

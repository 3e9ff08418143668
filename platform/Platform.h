// The operating-system operations the component uses, behind one header.
//
// On Windows this is <windows.h> itself. Everywhere else it declares the same
// names with the same signatures and meanings for the small subset the
// component calls; platform/linux/ implements them, one file per concern.
// Component code includes only this header and never tests the platform
// itself. Internal to the build: hosts include platform/Unicode.h only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PlatformExport.h"
#include "platform/Unicode.h"

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
// Resource names such as IDC_WAIT in their wide form.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>

#else  // !_WIN32

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCCH = const char*;

using HANDLE = void*;
struct HWND__;
using HWND = HWND__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

inline constexpr UINT CP_UTF8 = 65001;

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_USER = 0x0400;

// Cursor resources are named by small integers, as MAKEINTRESOURCEW does.
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_WAIT MAKEINTRESOURCEW(32514)

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

extern "C++" {

// Temporary directory: the user's own, with a trailing "/". Returns the
// length without NUL when it fits in nBufferLength, else the size needed with
// the NUL; 0 when no such directory can be had. Unlike Windows, throws
// std::bad_alloc when memory runs out, so that it is not taken for "none".
LUMIVAR_PLATFORM_API DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);

// Code-page conversion for 1252 and 65001 (CP_UTF8), with flags 0. Results
// as on Windows: exactly the given length (-1: NUL-terminated, NUL included);
// capacity 0 returns the size needed; a result that does not fit, a zero
// length or invalid arguments give 0, and nothing is written past the
// buffer. Invalid UTF-8 and unpaired surrogates become U+FFFD; a unit without
// a Windows-1252 byte becomes "?" (no best-fit substitutes). A wchar_t above
// 0xFFFF is invalid input.
LUMIVAR_PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                             LPWSTR lpWideCharStr, int cchWideChar);
LUMIVAR_PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                             char* lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                             BOOL* lpUsedDefaultChar);

// Environment, read anew at every call. The text stays valid until the next
// call for the same name on any thread. Throws std::bad_alloc when memory
// runs out, so that it is not taken for "not set".
LUMIVAR_PLATFORM_API wchar_t* _wgetenv(const wchar_t* varname);

// Windows and their input state.
LUMIVAR_PLATFORM_API HWND GetForegroundWindow();
LUMIVAR_PLATFORM_API BOOL IsWindow(HWND hWnd);
LUMIVAR_PLATFORM_API BOOL IsWindowEnabled(HWND hWnd);
LUMIVAR_PLATFORM_API BOOL EnableWindow(HWND hWnd, BOOL bEnable);
// The thread that made the window, and through lpdwProcessId (when not null)
// its process: this one, since every window here is this process's own; 0
// for no window.
LUMIVAR_PLATFORM_API DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* lpdwProcessId);
LUMIVAR_PLATFORM_API DWORD GetCurrentProcessId();

// Processes. CreateProcessW starts lpApplicationName itself (no search)
// with the command line as its one argument, unsplit; lpEnvironment must be
// null. The process and thread handles are signalled when the process ends;
// CloseHandle on the last of them reaps the child, now or when it ends.
// MsgWaitForMultipleObjects takes process and thread handles, with
// fWaitAll FALSE; any nonzero wake mask wakes for every posted message.
// WaitForInputIdle returns 0 at once.
LUMIVAR_PLATFORM_API BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                         SECURITY_ATTRIBUTES* lpProcessAttributes,
                                         SECURITY_ATTRIBUTES* lpThreadAttributes, BOOL bInheritHandles,
                                         DWORD dwCreationFlags, void* lpEnvironment, LPCWSTR lpCurrentDirectory,
                                         STARTUPINFOW* lpStartupInfo, PROCESS_INFORMATION* lpProcessInformation);
LUMIVAR_PLATFORM_API DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);
LUMIVAR_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                     DWORD dwMilliseconds, DWORD dwWakeMask);
LUMIVAR_PLATFORM_API BOOL CloseHandle(HANDLE hObject);

// Cursor.
LUMIVAR_PLATFORM_API HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
LUMIVAR_PLATFORM_API HCURSOR SetCursor(HCURSOR hCursor);

// The calling thread's message queue.
LUMIVAR_PLATFORM_API BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                       UINT wRemoveMsg);
LUMIVAR_PLATFORM_API BOOL TranslateMessage(const MSG* lpMsg);
LUMIVAR_PLATFORM_API LRESULT DispatchMessageW(const MSG* lpMsg);

}  // extern "C++"

#endif  // !_WIN32

// Helpers the component needs on every platform, where the two platforms
// spell the same operation differently.
namespace NPlatform {

// A file-system path from a UTF-16 path: the wide path itself on Windows,
// its UTF-8 form elsewhere.
LUMIVAR_PLATFORM_API std::filesystem::path PathFromWide(const std::wstring& widePath);

enum class VStandardStream { Output, Error };

// Writes a line of UTF-16 text and the platform's line end to standard output
// or standard error, whole, after what the process buffered in that stream's
// C and C++ streams, whatever their orientation; those streams are left
// usable. UTF-16 to a Windows console, UTF-8 elsewhere. A closed reader ends
// nothing.
LUMIVAR_PLATFORM_API void WriteLine(VStandardStream stream, std::wstring_view text);

// Whether the stream is a terminal (Windows: a console), where a line may be
// redrawn in place.
LUMIVAR_PLATFORM_API bool IsTerminal(VStandardStream stream);

// WriteLine to standard output; nothing for null.
LUMIVAR_PLATFORM_API void EchoLine(const wchar_t* pText);

// What a wait of the user-interface thread does when input arrives: shows
// the wait cursor and dispatches every message in the calling thread's queue.
LUMIVAR_PLATFORM_API void DispatchWaitingMessages();

// The program's arguments, the program's name first, in UTF-8: main's argv
// on Linux; on Windows the UTF-16 command line (GetCommandLineW) split as
// the C runtime splits it, since main's argv there is in the ANSI code page.
LUMIVAR_PLATFORM_API std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// When the regular file was last written, in the system's own units and as
// finely as it keeps them (Linux: nanoseconds; Windows: 100 ns); nullopt
// when there is no such file. Only for comparing two stamps of one file.
LUMIVAR_PLATFORM_API std::optional<std::int64_t> LastWriteStamp(const std::filesystem::path& file);

// The path as a program whose main takes narrow arguments receives it
// whole: Windows passes such a program its command line in the ANSI code
// page, where a character the page lacks is lost. The path itself when the
// page holds it (always on Linux, whose arguments are UTF-8); else its short
// (8.3) name, where the volume keeps one and the file or directory exists;
// nullopt when neither serves.
LUMIVAR_PLATFORM_API std::optional<std::wstring> NarrowArgumentPath(const std::wstring& path);

// How a command run through VCommandProcess came to its end.
struct VCommandOutcome {
    enum class VEnd { Running, Exited, Signalled };
    VEnd end = VEnd::Running;
    // The exit status, or the number of the signal that ended it.
    unsigned long code = 0;
    // The last lines (at most 10) the command wrote to its standard error.
    std::wstring errorTail;
};

// One run of the command interpreter with the safeguards the component
// needs: standard input and output are the null device and standard error
// is captured, never the host's; the interpreter and every process it starts
// form one tree (Windows: a job object; Linux: a process group of its own)
// that is ended by Terminate, by the destructor (what is left of it), and by
// the host's own end (Windows: the job ends with its last handle; Linux: the
// interpreter gets the parent-death signal and passes it on to its
// children). Otherwise the interpreter starts as CreateProcessW starts it,
// without a window and with the host's environment and directory.
class LUMIVAR_PLATFORM_API VCommandProcess {
public:
    VCommandProcess();
    ~VCommandProcess();
    VCommandProcess(const VCommandProcess&) = delete;
    VCommandProcess& operator=(const VCommandProcess&) = delete;

    // Starts `interpreter` with the writable command line `pCommandLine`;
    // false when nothing was started. Once per object.
    bool Start(const std::wstring& interpreter, wchar_t* pCommandLine);
    // After a Start that gave false: the system's error code of the step
    // that failed (Windows: GetLastError; Linux: errno); 0 when Start was
    // refused before any system call (a second Start, no command line).
    unsigned long StartError() const;
    // The interpreter's process handle, signalled when it has ended, for the
    // wait; null before a successful Start.
    HANDLE Process() const;
    // Ends the whole tree now (the interpreter alone when RunsAsATree is
    // false).
    void Terminate();
    // After a successful Start: whether the interpreter and what it starts
    // form a tree of their own. False on Windows when the process could not
    // join a job of its own (a host inside a job that allows no nested one):
    // the command then runs without, rather than not at all.
    bool RunsAsATree() const;
    // Why it does not: the system's error code; 0 when it does.
    unsigned long TreeError() const;
    // The outcome so far; Running until the interpreter has ended.
    VCommandOutcome Outcome() const;

private:
    struct VState;
    std::unique_ptr<VState> mpState;
};

// A file of the component's own in its temporary directory, opened without
// following a link (Linux: O_NOFOLLOW, and only a regular file of the user;
// Windows: a reparse point is refused) and, when created, private to the
// user (Linux: mode 0600). Closed when destroyed.
class LUMIVAR_PLATFORM_API VPrivateFile {
public:
    enum class VMode {
        Truncate,  // for writing: created, or replaced when it exists (once
                   // closed, it holds what was written and nothing else)
        Read,      // for reading: must exist
        Keep,      // for locking: created when missing, contents kept
    };
    VPrivateFile(const std::wstring& path, VMode mode);
    ~VPrivateFile();
    VPrivateFile(const VPrivateFile&) = delete;
    VPrivateFile& operator=(const VPrivateFile&) = delete;

    bool IsOpen() const;
    // Writes all bytes; false when not all could be written.
    bool Write(std::string_view bytes);
    // The whole file from its start; false on a read error.
    bool ReadAll(std::string& bytes);
    enum class VLock { Held, TimedOut, Failed };
    // Takes the file's exclusive advisory lock (Linux: flock; Windows:
    // LockFileEx), waiting while another holds it, until `deadline` when one
    // is given. Released when the file is closed. While it waits, the calling
    // thread's messages are dispatched as DispatchWaitingMessages does: the
    // holder may be waiting for this thread to handle a message it sent.
    VLock LockExclusive(std::optional<std::chrono::steady_clock::time_point> deadline);

private:
    enum class VTry { Held, Busy, Failed };
    // One attempt at the lock that does not wait.
    VTry TryLockExclusive();

    std::intptr_t mFile;
    // Where the file is cut when it is closed, if anywhere (Linux: a file
    // replaced is written over and then cut, instead of emptied first;
    // Windows empties it at once and uses neither).
    [[maybe_unused]] std::int64_t mOldSize = 0;
    [[maybe_unused]] std::int64_t mWritten = 0;
};

// Processes by the system's id for them (Linux: the pid).
LUMIVAR_PLATFORM_API unsigned long CurrentProcessId();
// Whether a process with that id exists now (one of another user counts).
LUMIVAR_PLATFORM_API bool ProcessRuns(unsigned long id);
// Makes the directory, private to the user from the start (Linux: mode
// 0700; Windows: the rights of the user's temporary directory it is made
// in); false when it exists or cannot be made.
LUMIVAR_PLATFORM_API bool MakePrivateDirectory(const std::filesystem::path& dir);
// Makes `dir` the process's temporary directory: GetTempPathW gives it from
// then on, and programs started later inherit it (Linux: TMPDIR; Windows:
// TMP and TEMP). Changes the environment, so call it while no other thread
// reads the environment.
LUMIVAR_PLATFORM_API bool SetTempDirectory(const std::filesystem::path& dir);
// A shared library loaded at run time (Linux: dlopen; Windows:
// LoadLibraryExW), for parts of a library that only some of its users need.
// Unloaded when destroyed, so nothing it made may outlive the object.
class LUMIVAR_PLATFORM_API VModule {
public:
    // Loads `file`, best named with its directory (Linux looks for a bare
    // name along the library path, Windows in the current directory), and
    // the libraries it needs (Linux: with every symbol bound now, so that a
    // missing one fails here rather than at its first call; Windows: its
    // dependencies are looked for beside it first).
    explicit VModule(const std::filesystem::path& file);
    ~VModule();
    VModule(const VModule&) = delete;
    VModule& operator=(const VModule&) = delete;

    bool IsLoaded() const;
    // Why it is not loaded: one line, the file's name, a colon and the
    // system's reason; empty when it is loaded.
    const std::string& Error() const;

    // The function the module exports under the C name `name`, as a pointer
    // of type F, which must be the type the module defines it with; null when
    // it exports no such name or nothing is loaded.
    template <class F>
    F Function(const char* name) const {
        return reinterpret_cast<F>(Address(name));
    }

private:
    using VAnyFunction = void (*)();
    VAnyFunction Address(const char* name) const;

    void* mpHandle;  // Windows: the HMODULE
    std::string mError;
};

// The absolute name of the file (the program or a shared library) whose code
// or data holds `pAddress`, as the system loaded it; empty when no loaded
// file holds it. A library finds the files it ships beside itself by it.
LUMIVAR_PLATFORM_API std::filesystem::path FileHolding(const void* pAddress);

// A program run as a job of its own: started with its argument vector, the
// caller's environment and directory, but a temporary directory of its own
// (the one GetTempPathW gives it: Linux TMPDIR, Windows TMP and TEMP),
// standard input and output on the null device and standard error into a
// file. Waited for by Wait, or by the destructor.
class LUMIVAR_PLATFORM_API VProgramRun {
public:
    VProgramRun() = default;
    ~VProgramRun();
    VProgramRun(const VProgramRun&) = delete;
    VProgramRun& operator=(const VProgramRun&) = delete;

    // Starts `program` (its path, no search) with `arguments` (UTF-8, after
    // the program's own name); 0, or the system's error code when it did not
    // start. Once per object.
    unsigned long Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& tempDir, const std::filesystem::path& errorFile);
    // Waits until it has ended: its exit status, or 128 plus the signal's
    // number (Linux) when a signal ended it. Only after a Start that gave 0,
    // and once.
    int Wait();

private:
    std::intptr_t mChild = -1;  // Linux: the pid; Windows: the process handle
};

}  // namespace NPlatform

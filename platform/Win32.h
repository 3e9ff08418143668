// The Windows look-alike: the operating-system calls the component makes,
// under their Windows names.
//
// On Windows this is <windows.h> itself. Everywhere else it declares the same
// names with the same signatures and meanings for the small subset the
// component (and the platform layer's code shared by both sides) calls;
// platform/linux/ implements them, one file per concern. Internal to the
// build: libraries that only convert text include platform/Unicode.h, and
// hosts never include this.
#pragma once

#include "platform/PlatformExport.h"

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

inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr UINT CP_UTF8 = 65001;

inline constexpr UINT WM_KEYDOWN = 0x0100;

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
// The calling thread's id, as GetWindowThreadProcessId names a window's
// owner.
LUMIVAR_PLATFORM_API DWORD GetCurrentThreadId();
// Whether the calling thread owns a window (with a FALSE argument; no thread
// is converted).
LUMIVAR_PLATFORM_API BOOL IsGUIThread(BOOL bConvert);

// Processes, by the handles NPlatform::VCommandProcess gives out. The handle
// is signalled when the process has ended; CloseHandle on it reaps the
// child, now or when it ends. MsgWaitForMultipleObjects takes process
// handles, with fWaitAll FALSE; any nonzero wake mask wakes for every posted
// message. WaitForInputIdle returns 0 at once.
LUMIVAR_PLATFORM_API DWORD WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);
LUMIVAR_PLATFORM_API DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                     DWORD dwMilliseconds, DWORD dwWakeMask);
LUMIVAR_PLATFORM_API BOOL CloseHandle(HANDLE hObject);

// Cursor.
LUMIVAR_PLATFORM_API HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
LUMIVAR_PLATFORM_API HCURSOR SetCursor(HCURSOR hCursor);

// The calling thread's message queue.
LUMIVAR_PLATFORM_API BOOL PeekMessageW(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
LUMIVAR_PLATFORM_API BOOL TranslateMessage(const MSG* lpMsg);
LUMIVAR_PLATFORM_API LRESULT DispatchMessageW(const MSG* lpMsg);

}  // extern "C++"

#endif  // !_WIN32

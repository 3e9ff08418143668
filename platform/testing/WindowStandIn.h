// Test-only entry points of the Linux platform layer: what a host does with
// windows and messages where the system has none of its own (make and destroy
// windows, choose the foreground window, post messages from any thread, see
// the current cursor). The shipped library does not export them; tests reach
// them through the static library lumivar_platform_testing. The component
// uses the operations of Win32.h alone.
#pragma once

#include <functional>

#include "platform/Win32.h"

#if !defined(_WIN32)

// Messages and flags that only the tests use, with their Windows values.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_USER = 0x0400;

namespace NWindowStandIn {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A new, enabled window owned by the calling thread; its messages go to
// `handler` when that thread dispatches them. Handles are never reused. A
// thread's windows are destroyed when the thread ends.
HWND CreateWindow(Handler handler);

// Ends the window; its handle is no longer a window afterwards. Pending
// messages for it are dropped. A window may destroy itself from its handler.
// Only the owner thread may destroy a window (FALSE elsewhere), as on Windows.
BOOL DestroyWindow(HWND hWnd);

// Makes the window the foreground window; null clears it.
BOOL SetForegroundWindow(HWND hWnd);

// Queues a message for the window on its owner thread's queue. May be called
// from any thread; wakes a MsgWaitForMultipleObjects of the owner thread.
// A null hWnd posts a thread message to the calling thread's own queue.
// FALSE when hWnd is no window or the queue already holds 10000 messages.
BOOL PostMessageW(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The cursor most recently set with SetCursor (null before the first).
HCURSOR GetCursor();

// How many EnableWindow calls so far named a handle that was no window.
unsigned long EnableCallsOnNoWindow();

}  // namespace NWindowStandIn

#endif

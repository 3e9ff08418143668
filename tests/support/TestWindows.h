// Windows for the tests of command execution: made, destroyed, made the
// foreground window and posted to, on either system. On Linux these are the
// platform layer's window stand-in; on Windows, message-only windows of the
// system, which headless Wine 8 also makes the foreground window. Where a
// system will not, MakeForeground says so and the test skips.
#pragma once

#include <functional>
#include <optional>

#include "platform/testing/WindowStandIn.h"

namespace NTestWindows {

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A new window of the calling thread whose messages go to `handler`.
HWND MakeWindow(Handler handler);

// Only the thread that made the window destroys it.
bool Destroy(HWND window);

// Makes the window (null: none) the foreground window; false when the system
// will not.
bool MakeForeground(HWND window);

// Posts a message to the window; any thread.
bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The cursor set last.
HCURSOR CurrentCursor();

// How many EnableWindow calls so far named a handle that was no window;
// nullopt where the system does not tell (Windows).
std::optional<unsigned long> EnableCallsOnNoWindow();

}  // namespace NTestWindows

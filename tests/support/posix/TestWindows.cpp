/*
 * Forwards the window calls of the tests to NWindowStandIn, so that they need no real window
 * system.
 */
#include "tests/support/TestWindows.h"

#include <utility>

#include "platform/testing/WindowStandIn.h"

namespace NTestWindows {

HWND MakeWindow(Handler handler) {
    return NWindowStandIn::CreateWindow(std::move(handler));
}

bool Destroy(HWND window) {
    return NWindowStandIn::DestroyWindow(window) != FALSE;
}

bool MakeForeground(HWND window) {
    return NWindowStandIn::SetForegroundWindow(window) != FALSE;
}

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return NWindowStandIn::PostMessageW(window, message, wParam, lParam) != FALSE;
}

HCURSOR CurrentCursor() {
    return NWindowStandIn::GetCursor();
}

std::optional<unsigned long> EnableCallsOnNoWindow() {
    return NWindowStandIn::EnableCallsOnNoWindow();
}

}  // namespace NTestWindows

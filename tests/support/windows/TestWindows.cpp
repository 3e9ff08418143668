/*
 * Creates message-only windows whose reaction to messages is a Handler given by the test.
 * MakeWindow registers the window class on first use, creates the window and hangs a heap copy of
 * the handler on its user data. From then on WindowProcedure finds the handler there for messages
 * from WM_USER up, and frees it when the window is destroyed. The remaining functions are thin
 * wrappers that turn Win32 results into plain values.
 */
#include "tests/support/TestWindows.h"

#include <memory>
#include <utility>

namespace NTestWindows {

namespace {

constexpr const wchar_t* kClassName = L"LumivarTestWindow";

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* pHandler = reinterpret_cast<Handler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        // Cleared before the delete, so that a message arriving after this one finds null instead
        // of a freed handler.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete pHandler;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The pointer is null while CreateWindowExW sends its creation messages, as MakeWindow stores
    // the handler only afterwards.
    if (pHandler != nullptr && message >= WM_USER) {
        // A copy: the handler may destroy its own window.
        const Handler handler = *pHandler;
        return handler(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterOnce() {
    // The result of the first attempt is kept, a failure too: later MakeWindow calls then give
    // null without another try.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

}  // namespace

HWND MakeWindow(Handler handler) {
    if (!RegisterOnce()) {
        return nullptr;
    }
    const HWND window =
        CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr) {
        // The window owns this handler; if creation failed, none is allocated.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new Handler(std::move(handler))));
    }
    return window;
}

bool Destroy(HWND window) {
    return DestroyWindow(window) != FALSE;
}

bool MakeForeground(HWND window) {
    if (window == nullptr) {
        return true;  // nothing to undo: no window of the tests became it
    }
    return SetForegroundWindow(window) != FALSE && GetForegroundWindow() == window;
}

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(window, message, wParam, lParam) != FALSE;
}

HCURSOR CurrentCursor() {
    return GetCursor();
}

std::optional<unsigned long> EnableCallsOnNoWindow() {
    return std::nullopt;
}

}  // namespace NTestWindows

// Cursors of the Linux platform layer.
//
// The system cursors, named by their resource numbers, each one fixed object
// for the life of the process. The current cursor is process-wide.
#include <atomic>
#include <cstdint>

#include "platform/Win32.h"
#include "platform/testing/WindowStandIn.h"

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

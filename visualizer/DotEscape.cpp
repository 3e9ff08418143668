#include "visualizer/DotEscape.h"

void AppendDotEscaped(std::wstring& out, std::wstring_view text) {
    for (wchar_t unit : text) {
        if (unit == L'"' || unit == L'\\') {
            out += L'\\';
        }
        out += unit;
    }
}

void AppendDotNodeName(std::wstring& out, std::wstring_view name) {
    if (!name.empty() && name.front() == L'%') {
        out += L'\\';
    }
    AppendDotEscaped(out, name);
}

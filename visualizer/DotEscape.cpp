/*
 * Appends text to the caller's string in one pass, escaped for quoted DOT strings, node names or
 * HTML-like labels.
 */
#include "visualizer/DotEscape.h"

void AppendDotEscaped(std::wstring& out, std::wstring_view text) {
    // The runs between the units to escape are appended whole.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'"' || text[i] == L'\\') {
            out.append(text.substr(runStart, i - runStart));
            out += L'\\';
            // The escaped unit itself opens the next run, so it follows its backslash: a"b goes
            // out as a, then \, then "b.
            runStart = i;
        }
    }
    out.append(text.substr(runStart));
}

void AppendDotNodeName(std::wstring& out, std::wstring_view name) {
    if (!name.empty() && name.front() == L'%') {
        // Added directly to out, since AppendDotEscaped would double this backslash: %5 becomes
        // \%5.
        out += L'\\';
    }
    AppendDotEscaped(out, name);
}

void AppendHtmlEscaped(std::wstring& out, std::wstring_view text) {
    for (const wchar_t unit : text) {
        switch (unit) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            default:
                out += unit;
        }
    }
}

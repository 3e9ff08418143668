// The fixed pieces of the walk's edge statements, shared by both drawing
// styles.
#pragma once

#include <string>
#include <string_view>

namespace NDotStatements {

// The pieces carry the quotes around both names and the label, so text put between them must
// already be escaped.
inline constexpr std::wstring_view kEdgeStart = L"\n\"";
inline constexpr std::wstring_view kEdgeArrow = L"\" -> \"";
inline constexpr std::wstring_view kEdgeAttributes = L"\" [arrowhead=normal label=\"";
inline constexpr std::wstring_view kLabelEnd = L"\" ";
inline constexpr std::wstring_view kGrayEdge = L"fontcolor = \"gray\" color = \"gray\"";
inline constexpr std::wstring_view kColor = L"color = ";
inline constexpr std::wstring_view kFontColor = L" fontcolor = ";
// Closes the bracket that kEdgeAttributes opened; the leading space parts it from an unquoted
// colour.
inline constexpr std::wstring_view kEdgeEnd = L" fontsize =\"8\"]";

// Colours go out unquoted, so each must be a valid DOT ID or bring its own quotes.
inline void AppendColors(std::wstring& out, std::wstring_view lineColor, std::wstring_view labelColor) {
    out += kColor;
    out += lineColor;
    out += kFontColor;
    out += labelColor;
}

}  // namespace NDotStatements

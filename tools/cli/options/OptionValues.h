// Reading and checking the values of single options, with messages that name
// the option and the value.
#pragma once

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "visualizer/VLumivar.h"

namespace NOptionValues {

struct VPixel {
    int mX;
    int mY;
};

// The whole text as a decimal integer of type T, an optional '-' allowed only
// for signed types; false when anything else is there or it is out of range.
template <class T>
bool ParseWhole(std::string_view text, T& value) {
    if (text.empty() || text.front() == '+') {
        return false;
    }
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, value, 10);
    return error == std::errc() && pStop == pEnd;
}

inline constexpr int MinDpi = 1;
inline constexpr int MaxDpi = 2400;

// A decimal integer from MinDpi to MaxDpi; VUsageError otherwise.
int ParseDpi(std::string_view text);

// A decimal language id without sign; VUsageError otherwise.
unsigned int ParseLanguageId(std::string_view text);

inline constexpr unsigned int MaxTimeoutSeconds = 1000000;

// Whole seconds from 0 (no limit) to MaxTimeoutSeconds; VUsageError otherwise.
unsigned int ParseTimeout(std::string_view text);

// "X,Y": two decimal integers separated by one comma; VUsageError otherwise.
VPixel ParsePixel(std::string_view text);

// The format for an output file: its extension in lower case when that is a
// format name (NCommandText::IsFormatName), else "png".
std::string FormatForOutput(const std::string& outputFile);

// The drawing style named "full" or "compact"; false for any other text.
bool StyleFromName(std::string_view name, VLumivarStyle& style);
// The name of a style, as StyleFromName reads it.
std::string_view StyleName(VLumivarStyle style);
// The same as StyleFromName for the value of --style; VUsageError otherwise.
VLumivarStyle ParseStyle(std::string_view text);

// Whether the text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

// Whether the file name ends in the extension of an image or document format
// the layout tool writes (.png, .svg, .pdf, ...), in any letter case.
bool HasImageExtension(const std::string& file);

}  // namespace NOptionValues

// Reading and checking the values of single options, with messages that name
// the option and the value.
#pragma once

#include <string>
#include <string_view>

namespace NOptionValues {

struct VPixel {
    int mX;
    int mY;
};

inline constexpr int MinDpi = 1;
inline constexpr int MaxDpi = 2400;

// A decimal integer from MinDpi to MaxDpi; VUsageError otherwise.
int ParseDpi(std::string_view text);

// A decimal language id without sign; VUsageError otherwise.
unsigned int ParseLanguageId(std::string_view text);

// "X,Y": two decimal integers separated by one comma; VUsageError otherwise.
VPixel ParsePixel(std::string_view text);

// Layout tool format names: letters, digits and ':' '_' '-' '.', at least one.
bool IsFormatName(std::string_view text);

// The format for an output file: its extension in lower case when that is a
// format name, else "png".
std::string FormatForOutput(const std::string& outputFile);

// Whether the text can be passed inside double quotes on a command line: no
// double quote, line feed or carriage return.
bool IsQuotable(std::string_view text);

}  // namespace NOptionValues

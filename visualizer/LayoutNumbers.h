// How the component reads the numbers in the layout tool's output: whatever
// the attribute text holds, the result is a finite value in range.
#pragma once

#include <cstdint>
#include <string_view>

// Optional leading white space and sign, digits with a full stop as the
// decimal point and an optional exponent; stops at the first character that
// does not fit; 0 without a number. Never infinite or NaN.
double ReadLayoutNumber(std::wstring_view text);

// value truncated toward zero, clamped to the 32-bit range.
std::int32_t TruncateToInt32(double value);

/*
 * Turns attribute text into numbers in two steps. The wide text is first cut down to a plain ASCII
 * number, then std::from_chars converts that string, so the locale's decimal point plays no part.
 * Clamping to 32 bits is a separate step that the caller applies to the double. No state is kept,
 * and text without a usable number yields 0 instead of an error.
 */
#include "visualizer/LayoutNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsBlank(wchar_t unit) {
    return unit == L' ' || unit == L'\t' || unit == L'\n' || unit == L'\r' || unit == L'\f' || unit == L'\v';
}

bool IsDigit(wchar_t unit) {
    return unit >= L'0' && unit <= L'9';
}

// The leading number of `text` in plain ASCII: sign, digits, a decimal
// point and an exponent.
std::string LeadingNumber(std::wstring_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) {
        ++at;
    }
    std::string number;
    // A '+' is passed over but not copied, since std::from_chars accepts only a minus sign.
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        if (text[at] == L'-') {
            number += '-';
        }
        ++at;
    }
    bool digits = false;
    while (at < text.size() && IsDigit(text[at])) {
        number += static_cast<char>(text[at++]);
        digits = true;
    }
    if (at < text.size() && text[at] == L'.') {
        number += '.';
        ++at;
        while (at < text.size() && IsDigit(text[at])) {
            number += static_cast<char>(text[at++]);
            digits = true;
        }
    }
    if (digits && at < text.size() && (text[at] == L'e' || text[at] == L'E')) {
        // The exponent is scanned with its own index and joined only once a digit is found:
        // "7.0485e+05" is taken whole, while "2em" gives "2".
        std::size_t exponentAt = at + 1;
        std::string exponent = "e";
        if (exponentAt < text.size() && (text[exponentAt] == L'+' || text[exponentAt] == L'-')) {
            exponent += static_cast<char>(text[exponentAt++]);
        }
        if (exponentAt < text.size() && IsDigit(text[exponentAt])) {
            while (exponentAt < text.size() && IsDigit(text[exponentAt])) {
                exponent += static_cast<char>(text[exponentAt++]);
            }
            number += exponent;
        }
    }
    return digits ? number : std::string();
}

}  // namespace

std::int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double kHighest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    // Clamping comes before the cast, because converting an out-of-range double to an integer is
    // undefined behaviour.
    if (value <= kLowest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= kHighest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

double ReadLayoutNumber(std::wstring_view text) {
    const std::string number = LeadingNumber(text);
    if (number.empty()) {
        return 0.0;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // A value too large for a double, such as "1e999", sets an error here and is read as 0.
    if (error != std::errc() || !std::isfinite(value)) {
        return 0.0;
    }
    return value;
}

// Helpers for writing UTF-16 test text on Linux, where wchar_t has 32 bits:
// u"" literals give UTF-16 (surrogate pairs included), Wide() puts each unit
// into a wchar_t, Units() builds text from raw unit values (unpaired
// surrogates and values above 0xFFFF included).
//
// Deliberately free of the platform layer: these tests check its conversions,
// so the expected text is built here by plain code-unit arithmetic and never
// through the conversions under test (unlike tests/support/Text.h).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace NTestText {

inline std::wstring Wide(std::u16string_view text) {
    std::wstring result;
    for (char16_t unit : text) {
        result.push_back(static_cast<wchar_t>(unit));
    }
    return result;
}

inline std::wstring Units(std::initializer_list<std::uint32_t> units) {
    std::wstring result;
    for (std::uint32_t unit : units) {
        result.push_back(static_cast<wchar_t>(unit));
    }
    return result;
}

// Readable form of text for failure messages: units or bytes in hex.
inline std::string Hex(std::wstring_view text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string result;
    for (wchar_t unit : text) {
        const auto value = static_cast<std::uint32_t>(unit);
        if (!result.empty()) {
            result += ' ';
        }
        for (int shift = value > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) {
            result += kDigits[(value >> shift) & 0xF];
        }
    }
    return result;
}

inline std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string result;
    for (char c : bytes) {
        const auto value = static_cast<unsigned char>(c);
        if (!result.empty()) {
            result += ' ';
        }
        result += kDigits[value >> 4];
        result += kDigits[value & 0xF];
    }
    return result;
}

}  // namespace NTestText

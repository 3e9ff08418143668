// Facts about UTF-16 code units and Windows-1252 that more than one library
// needs: the platform layer's own codecs, the component's Windows-1252
// classification and the model's UTF-16 normalisation. Header-only and
// internal to the build; nothing here is installed.
#pragma once

#include <cstddef>
#include <string_view>

namespace NCodeUnits {

inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// Windows-1252 bytes 0x80 to 0x9F. The five positions Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) hold the C1 control of the same
// value, as Windows maps them.
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Whether a kCp1252High entry is a character of its own, not one of the C1
// controls that fill the undefined positions.
constexpr bool IsCp1252Character(char16_t unit) {
    return unit < 0x80 || unit > 0x9F;
}

constexpr bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

constexpr char32_t CombineSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Hands the UTF-16 units of a code point (one, or a surrogate pair beyond
// U+FFFF) to `put`, which takes a char16_t and returns false to stop. A value
// above U+10FFFF is no code point and goes as U+FFFD. Returns false when
// `put` did.
template <typename Put>
constexpr bool PutUtf16(char32_t cp, Put&& put) {
    if (cp > kMaxCodePoint) {
        cp = kReplacement;
    }
    if (cp < 0x10000) {
        return put(static_cast<char16_t>(cp));
    }
    cp -= 0x10000;
    return put(static_cast<char16_t>(0xD800 + (cp >> 10))) && put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// The length of the well-formed UTF-8 sequence that begins at `at`, or 0
// where none does: a continuation byte or a byte never used, a sequence cut
// short, an overlong form, a surrogate, a value above U+10FFFF.
constexpr std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

}  // namespace NCodeUnits

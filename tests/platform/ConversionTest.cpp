// MultiByteToWideChar and WideCharToMultiByte for code pages 1252 and 65001:
// tables of cases at every boundary, exhaustive sweeps and the size protocol.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32.h"
#include "tests/platform/TestText.h"

using namespace std::literals;
using NTestText::Hex;
using NTestText::Units;
using NTestText::Wide;

namespace {

// Both functions are held against expectations made without them: hand-typed case tables, two
// small encoders and a typed-in chart. The tests of converted content mostly go through ToWide and
// ToNarrow, which offer a roomy buffer and hand back the text and the raw count. The tests of
// lengths, capacities and refusals call the functions directly, often on '#'-filled arrays in
// which a stray write shows. Compile-time constants and one run-time query decide which
// expectations hold on the system at hand. The tests share constant tables alone, so they can run
// in any order.
constexpr UINT kCp1252 = 1252;

// Windows' own conversions are the reference the Linux layer follows; where
// Windows goes further (best-fit mappings, more code pages and flags) or
// cannot be asked (wchar_t values above 0xFFFF), the case says so.
#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
// True with the four-byte wchar_t of Linux, false with the two-byte one of Windows. Values such as
// 0x10000 fit into a single unit only in the first case, so each check that uses them is guarded
// by this constant.
constexpr bool kWideUnitsAbove16Bits = sizeof(wchar_t) > 2;

// Wine stands in for Windows in the cross build; a few of its conversions
// depart from Windows' documented behaviour, and those cases skip under it.
bool UnderWine() {
#if defined(_WIN32)
    // kWindows cannot tell Wine apart, since _WIN32 is defined in the cross build too, so the
    // question is put at run time. GetModuleHandleW finds the already loaded ntdll without taking
    // a reference, so there is nothing to release. Wine's ntdll exports wine_get_version and
    // Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

constexpr const char* kWineReason = "Wine departs from Windows here: ";

// Converts the whole input with a generous buffer; returns the result and
// the count through `pCount`.
std::wstring ToWide(UINT codePage, std::string_view bytes, int* pCount = nullptr) {
    // UTF-8 and code page 1252 give at most one UTF-16 unit for each input byte, so twice the size
    // cannot run short. The extra 8 keep the capacity above zero for empty input; a capacity of 0
    // would turn the call into a size query.
    std::vector<wchar_t> buffer(bytes.size() * 2 + 8, L'#');
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), buffer.data(),
                                      static_cast<int>(buffer.size()));
    // The raw return value is handed out before it is clamped below. A refused call and an empty
    // result both come back as an empty string, so a test that cares about the count has to pass
    // `pCount`.
    if (pCount) {
        *pCount = n;
    }
    // Built from pointer and count, so NUL units inside the result are kept.
    return std::wstring(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string ToNarrow(UINT codePage, std::wstring_view units, int* pCount = nullptr) {
    // A 16-bit unit needs at most 3 bytes of UTF-8 and a surrogate pair 4 for its two units, so 4
    // bytes for each unit are always enough. As in ToWide, the 8 on top keep the capacity from
    // being 0.
    std::vector<char> buffer(units.size() * 4 + 8, '#');
    // Both trailing arguments stay null because UTF-8 refuses a default character and a
    // used-default flag; tests that need them for 1252 call the function directly. The flags are
    // 0, so on Windows best-fit mapping is active here.
    const int n = WideCharToMultiByte(codePage, 0, units.data(), static_cast<int>(units.size()), buffer.data(),
                                      static_cast<int>(buffer.size()), nullptr, nullptr);
    if (pCount) {
        *pCount = n;
    }
    return std::string(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Windows-1252 as its code chart gives it, typed independently of the
// implementation: bytes 0x80..0x9F; 0 marks the five undefined positions,
// which map to the C1 control of the same value.
const std::uint32_t kChart80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

std::uint32_t ChartUnit(unsigned byte) {
    // Outside 0x80..0x9F a byte equals its code point, so 0xFC gives U+00FC. Inside, the chart
    // decides: 0x80 gives 0x20AC, while 0x81 meets a 0 entry and gives 0x81 itself.
    if (byte >= 0x80 && byte <= 0x9F) {
        return kChart80[byte - 0x80] != 0 ? kChart80[byte - 0x80] : byte;
    }
    return byte;
}

// ---------------------------------------------------------------------------
// UTF-8 -> UTF-16
// ---------------------------------------------------------------------------

struct VUtf8Case {
    const char* name;
    // The views point into string literals, which live as long as the program. A row with a NUL
    // needs the `sv` suffix, which takes the length from the literal: "a\0b"sv has 3 bytes, while
    // a view made from a plain pointer would end after the "a".
    std::string_view bytes;
    // Held as char16_t so that its size counts UTF-16 units whatever the width of wchar_t;
    // CheckUtf8Cases widens it for the comparison.
    std::u16string_view expected;
};

// Literals such as "\xC2" "A" are split because a hex escape swallows every hex digit after it,
// and "\xC2A" would be one oversized escape. In the "Unicode table 3-8" row, F1 80 80, E1 80 and
// C2 are each the start of a valid sequence and give one U+FFFD apiece. The later 80, 80 and BF
// continue nothing and give one each.
const VUtf8Case kUtf8Cases[] = {
    {"NUL", "\0"sv, u"\0"sv},
    {"ASCII", "A"sv, u"A"},
    {"last one-byte", "\x7F"sv, u"\x7F"},
    {"embedded NUL", "a\0b"sv, u"a\0b"sv},
    {"lone continuation 80", "\x80"sv, u"\uFFFD"},
    {"lone continuation BF", "\xBF"sv, u"\uFFFD"},
    {"overlong C0 80", "\xC0\x80"sv, u"\uFFFD\uFFFD"},
    {"overlong C1 BF", "\xC1\xBF"sv, u"\uFFFD\uFFFD"},
    {"first two-byte C2 80", "\xC2\x80"sv, u"\u0080"},
    {"last two-byte DF BF", "\xDF\xBF"sv, u"\u07FF"},
    {"truncated two-byte", "\xC2"sv, u"\uFFFD"},
    {"two-byte then ASCII",
     "\xC2"
     "A"sv,
     u"\uFFFDA"},
    {"two-byte then lead", "\xC2\xC3\xBC"sv, u"\uFFFD\u00FC"},
    {"first three-byte E0 A0 80", "\xE0\xA0\x80"sv, u"\u0800"},
    {"E1 80 80", "\xE1\x80\x80"sv, u"\u1000"},
    {"EC BF BF", "\xEC\xBF\xBF"sv, u"\uCFFF"},
    {"ED 80 80", "\xED\x80\x80"sv, u"\uD000"},
    {"last before surrogates ED 9F BF", "\xED\x9F\xBF"sv, u"\uD7FF"},
    {"first after surrogates EE 80 80", "\xEE\x80\x80"sv, u"\uE000"},
    {"replacement character itself", "\xEF\xBF\xBD"sv, u"\uFFFD"},
    {"last three-byte EF BF BF", "\xEF\xBF\xBF"sv, u"\uFFFF"},
    {"euro sign", "\xE2\x82\xAC"sv, u"\u20AC"},
    {"truncated three-byte", "\xE2\x82"sv, u"\uFFFD"},
    {"three-byte lead only", "\xE2"sv, u"\uFFFD"},
    {"three-byte broken at third",
     "\xE2\x82"
     "A"sv,
     u"\uFFFDA"},
    {"first four-byte F0 90 80 80", "\xF0\x90\x80\x80"sv, u"\U00010000"},
    {"emoji F0 9F 98 80", "\xF0\x9F\x98\x80"sv, u"\U0001F600"},
    {"F3 BF BF BF", "\xF3\xBF\xBF\xBF"sv, u"\U000FFFFF"},
    {"F4 80 80 80", "\xF4\x80\x80\x80"sv, u"\U00100000"},
    {"last code point F4 8F BF BF", "\xF4\x8F\xBF\xBF"sv, u"\U0010FFFF"},
    {"F5 lead", "\xF5\x80\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"five-byte form", "\xF8\x88\x80\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"FE", "\xFE"sv, u"\uFFFD"},
    {"FF", "\xFF"sv, u"\uFFFD"},
    {"truncated four-byte (3 of 4)", "\xF0\x9F\x98"sv, u"\uFFFD"},
    {"truncated four-byte (2 of 4)", "\xF0\x9F"sv, u"\uFFFD"},
    {"four-byte broken at fourth",
     "\xF0\x9F\x98"
     "A"sv,
     u"\uFFFDA"},
    {"Unicode table 3-8", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64"sv,
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
    {"German and euro",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC"sv,
     u"Grüße €"},
};

// Sequences that start validly and then break: one U+FFFD for each maximal
// part of a valid sequence, then the rest afresh.
const VUtf8Case kUtf8SubpartCases[] = {
    {"overlong E0 80 80", "\xE0\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD"},
    {"overlong E0 9F BF", "\xE0\x9F\xBF"sv, u"\uFFFD\uFFFD\uFFFD"},
    {"encoded high surrogate ED A0 80", "\xED\xA0\x80"sv, u"\uFFFD\uFFFD\uFFFD"},
    {"encoded low surrogate ED BF BF", "\xED\xBF\xBF"sv, u"\uFFFD\uFFFD\uFFFD"},
    {"three-byte broken at second",
     "\xE2"
     "A"sv,
     u"\uFFFDA"},
    {"overlong F0 80 80 80", "\xF0\x80\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong F0 8F BF BF", "\xF0\x8F\xBF\xBF"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"beyond U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80"sv, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
};

// Uses EXPECT throughout, so a failing row does not hide the rows after it; the row's name in each
// message tells which one failed.
void CheckUtf8Cases(std::span<const VUtf8Case> cases) {
    for (const VUtf8Case& c : cases) {
        int count = -1;
        const std::wstring result = ToWide(CP_UTF8, c.bytes, &count);
        const std::wstring expected = Wide(c.expected);
        EXPECT_EQ(count, static_cast<int>(expected.size())) << c.name;
        // Compared as hex text, so that a failure message shows control characters and U+FFFD
        // legibly.
        EXPECT_EQ(Hex(result), Hex(expected)) << c.name;
        // The size query agrees with the conversion.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, 0),
                  static_cast<int>(expected.size()))
            << c.name;
    }
}

TEST(MultiByteToWideChar, Utf8CaseTable) {
    CheckUtf8Cases(kUtf8Cases);
}

TEST(MultiByteToWideChar, Utf8OneReplacementPerMaximalSubpart) {
    // These rows have a table and a test of their own so that the skip costs only them; the rows
    // of kUtf8Cases are still checked under Wine.
    if (UnderWine()) {
        GTEST_SKIP() << kWineReason << "it replaces overlong, surrogate and out-of-range forms with fewer U+FFFD";
    }
    CheckUtf8Cases(kUtf8SubpartCases);
}

// An independent UTF-8 encoder, to check every code point both ways.
std::string EncodeUtf8(std::uint32_t cp) {
    // The branches pick a length by value alone and do not look for surrogates or values above
    // 0x10FFFF, so the caller has to leave those out.
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For the euro sign, 0x20AC >> 12 is 2 and gives E2, the middle six bits are 0x02 and give
        // 82, and the low six are 0x2C and give AC.
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::wstring EncodeUtf16(std::uint32_t cp) {
    if (cp < 0x10000) {
        return Units({cp});
    }
    // The offset above 0x10000 has 20 bits, the upper ten for the high half and the lower ten for
    // the low half. For U+1F600 the offset is 0xF600, so 0xD800 + 0x3D and 0xDC00 + 0x200 make the
    // pair D83D DE00.
    return Units({0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + ((cp - 0x10000) & 0x3FF)});
}

TEST(CodePageConversion, EveryCodePointRoundTripsThroughUtf8) {
    int failures = 0;
    // Over a million code points are tried, so the loop gives up after ten failures; a broken
    // conversion would otherwise flood the log.
    for (std::uint32_t cp = 0; cp <= 0x10FFFF && failures < 10; ++cp) {
        // Surrogate values are no characters and have no valid UTF-8 form. A lone half becomes
        // U+FFFD, as the case tables expect, so it could not come back unchanged.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        const std::string utf8 = EncodeUtf8(cp);
        const std::wstring utf16 = EncodeUtf16(cp);
        // Each direction is held against the independently encoded text rather than fed with the
        // other's output. Two errors that cancel each other out would pass a plain there-and-back
        // check.
        if (ToNarrow(CP_UTF8, utf16) != utf8 || ToWide(CP_UTF8, utf8) != utf16) {
            ADD_FAILURE() << "code point " << std::hex << cp;
            ++failures;
        }
    }
}

// ---------------------------------------------------------------------------
// UTF-16 -> UTF-8
// ---------------------------------------------------------------------------

struct VUtf16Case {
    const char* name;
    // Owned rather than viewed, because Units builds the text at run time. This is why the table
    // sits in function-local statics and not in a constant array like kUtf8Cases.
    std::wstring units;
    std::string_view expected;
};

const std::vector<VUtf16Case>& Utf16Cases() {
    static const std::vector<VUtf16Case> cases = {
        {"NUL", Units({0}), "\0"sv},
        {"ASCII", Units({0x41}), "A"sv},
        {"last one-byte", Units({0x7F}), "\x7F"sv},
        {"first two-byte", Units({0x80}), "\xC2\x80"sv},
        {"last two-byte", Units({0x7FF}), "\xDF\xBF"sv},
        {"first three-byte", Units({0x800}), "\xE0\xA0\x80"sv},
        {"euro", Units({0x20AC}), "\xE2\x82\xAC"sv},
        {"last before surrogates", Units({0xD7FF}), "\xED\x9F\xBF"sv},
        {"first after surrogates", Units({0xE000}), "\xEE\x80\x80"sv},
        {"replacement character", Units({0xFFFD}), "\xEF\xBF\xBD"sv},
        {"last BMP unit", Units({0xFFFF}), "\xEF\xBF\xBF"sv},
        {"first pair", Units({0xD800, 0xDC00}), "\xF0\x90\x80\x80"sv},
        {"emoji pair", Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"sv},
        {"last pair", Units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"sv},
        {"lone high surrogate", Units({0xD800}), "\xEF\xBF\xBD"sv},
        {"lone high DBFF", Units({0xDBFF}), "\xEF\xBF\xBD"sv},
        {"lone low surrogate", Units({0xDC00}), "\xEF\xBF\xBD"sv},
        {"lone low DFFF", Units({0xDFFF}), "\xEF\xBF\xBD"sv},
        {"high then ASCII", Units({0xD800, 0x41}),
         "\xEF\xBF\xBD"
         "A"sv},
        {"low then high", Units({0xDC00, 0xD800}), "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
        {"high, high, low", Units({0xD800, 0xD800, 0xDC00}), "\xEF\xBF\xBD\xF0\x90\x80\x80"sv},
        {"high then NUL", Units({0xD800, 0}), "\xEF\xBF\xBD\0"sv},
        {"German and euro", Wide(u"Grüße €"),
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"sv},
    };
    // A 32-bit wchar_t can hold values no UTF-16 unit has; each is invalid.
    static const std::vector<VUtf16Case> wideCases = {
        {"wchar_t 0x10000", Units({0x10000}), "\xEF\xBF\xBD"sv},
        {"wchar_t 0x10FFFF", Units({0x10FFFF}), "\xEF\xBF\xBD"sv},
        {"wchar_t 0x110000", Units({0x110000}), "\xEF\xBF\xBD"sv},
        {"wchar_t -1", Units({0xFFFFFFFFu}), "\xEF\xBF\xBD"sv},
        {"high then wchar_t 0x1DC00", Units({0xD800, 0x1DC00}), "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    };
    // Joined once, on the first call; the reference handed out stays valid for later calls. The
    // lambda needs no capture because both source tables are static, and they must be declared
    // before this one since it copies from them.
    static const std::vector<VUtf16Case> all = [] {
        std::vector<VUtf16Case> result = cases;
        // The row with 0x1DC00 shows what is at stake: its low 16 bits are 0xDC00, so a conversion
        // that cut units to 16 bits would see a valid pair after 0xD800. Two U+FFFD are expected
        // instead.
        if (kWideUnitsAbove16Bits) {
            result.insert(result.end(), wideCases.begin(), wideCases.end());
        }
        return result;
    }();
    return all;
}

TEST(WideCharToMultiByte, Utf8CaseTable) {
    for (const VUtf16Case& c : Utf16Cases()) {
        int count = -1;
        const std::string result = ToNarrow(CP_UTF8, c.units, &count);
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.name;
        EXPECT_EQ(Hex(result), Hex(c.expected)) << c.name;
        // With capacity 0 the function only counts, so this shows that counting and writing follow
        // the same rules, also for units replaced by U+FFFD.
        EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, c.units.data(), static_cast<int>(c.units.size()), nullptr, 0, nullptr,
                                      nullptr),
                  static_cast<int>(c.expected.size()))
            << c.name;
    }
}

// ASCII stretches are taken in blocks of several units: a unit of another
// kind at every position of an ASCII text several blocks long.
TEST(CodePageConversion, Utf8OtherUnitAtEveryPositionOfAsciiText) {
    const struct {
        const char* name;
        std::wstring units;
        std::string_view utf8;
    } others[] = {
        {"first two-byte", Units({0x80}), "\xC2\x80"sv},
        {"two-byte", Units({0xFC}), "\xC3\xBC"sv},
        {"three-byte", Units({0x20AC}), "\xE2\x82\xAC"sv},
        {"pair", Units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"sv},
    };
    constexpr std::size_t kLength = 100;
    for (const auto& other : others) {
        // The upper bound is included, so the other unit is also tried after the last letter,
        // where no ASCII follows to resume with.
        for (std::size_t at = 0; at <= kLength; ++at) {
            std::wstring units(kLength, L'a');
            // Inserted, not substituted: all 100 letters remain, and those after `at` shift by the
            // length of the other text. For the pair that is 2 units on one side and 4 bytes on
            // the other, so the ASCII stretch resumes at different offsets in the two directions.
            units.insert(at, other.units);
            std::string utf8(kLength, 'a');
            utf8.insert(at, other.utf8);
            EXPECT_EQ(Hex(ToNarrow(CP_UTF8, units)), Hex(utf8)) << other.name << " at " << at;
            EXPECT_EQ(Hex(ToWide(CP_UTF8, utf8)), Hex(units)) << other.name << " at " << at;
        }
    }
    if (kWideUnitsAbove16Bits) {
        // A wchar_t with its sign bit set is no ASCII either.
        for (std::size_t at = 0; at <= kLength; ++at) {
            std::wstring units(kLength, L'a');
            units.insert(at, Units({0xFFFFFFFFu}));
            std::string utf8(kLength, 'a');
            utf8.insert(at, "\xEF\xBF\xBD");
            // Only narrowing is tested, since the way back cannot restore the unit: the three
            // bytes are U+FFFD and widen to 0xFFFD.
            EXPECT_EQ(Hex(ToNarrow(CP_UTF8, units)), Hex(utf8)) << "wchar_t -1 at " << at;
        }
    }
}

// ---------------------------------------------------------------------------
// Windows-1252
// ---------------------------------------------------------------------------

TEST(MultiByteToWideChar, Cp1252EveryByte) {
    // The counter is wider than a byte on purpose; an 8-bit one would wrap from 255 to 0 and the
    // loop would not end.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        int count = -1;
        const std::wstring result = ToWide(kCp1252, std::string_view(&c, 1), &count);
        // ASSERT rather than EXPECT, because the next line reads the first unit of the result,
        // which is meaningful only if one was produced.
        ASSERT_EQ(count, 1) << byte;
        EXPECT_EQ(static_cast<std::uint32_t>(result[0]), ChartUnit(byte)) << "byte " << byte;
    }
}

TEST(MultiByteToWideChar, Cp1252UndefinedBytesMapToC1Controls) {
    // The expected values are spelled out here instead of taken from ChartUnit, so this check does
    // not depend on how that function treats its 0 entries.
    const std::string bytes = "\x81\x8D\x8F\x90\x9D";
    EXPECT_EQ(Hex(ToWide(kCp1252, bytes)), Hex(Units({0x81, 0x8D, 0x8F, 0x90, 0x9D})));
}

// Windows maps some characters outside the code page to a look-alike unless
// told not to; the Linux layer never does and takes no flags.
#if defined(_WIN32)
constexpr DWORD kNoBestFit = WC_NO_BEST_FIT_CHARS;
#else
// Has to be 0 here: the Linux layer answers any nonzero flag with 0, and the sweep below would
// fail at its first unit.
constexpr DWORD kNoBestFit = 0;
#endif

TEST(WideCharToMultiByte, Cp1252EveryUnit) {
    // Every BMP unit (surrogate halves included) and some values beyond.
    std::vector<std::uint32_t> units;
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        units.push_back(u);
    }
    if (kWideUnitsAbove16Bits) {
        for (std::uint32_t u : {0x10000u, 0x1F600u, 0x10FFFFu, 0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            units.push_back(u);
        }
    }
    for (std::uint32_t u : units) {
        // Looks the unit up backwards through the chart, whose 256 results are all different, so
        // at most one byte matches. 0x20AC finds 0x80, but 0x80 finds nothing, because that byte
        // belongs to the euro sign. The -1 then stays and stands for "not in the code page".
        int expected = -1;
        for (unsigned byte = 0; byte < 256; ++byte) {
            if (ChartUnit(byte) == u) {
                expected = static_cast<int>(byte);
            }
        }
        const wchar_t unit = static_cast<wchar_t>(u);
        char out[4] = {'#', '#', '#', '#'};
        // Neither TRUE nor FALSE, so a call that leaves the flag untouched fails both comparisons
        // below.
        BOOL usedDefault = -7;
        const int n = WideCharToMultiByte(kCp1252, kNoBestFit, &unit, 1, out, 4, nullptr, &usedDefault);
        ASSERT_EQ(n, 1) << std::hex << u;
        if (expected >= 0) {
            // Compared as unsigned char: where plain char is signed, byte 0x80 would read as -128
            // and not match 128.
            EXPECT_EQ(static_cast<unsigned char>(out[0]), expected) << std::hex << u;
            EXPECT_EQ(usedDefault, FALSE) << std::hex << u;
        } else {
            EXPECT_EQ(out[0], '?') << std::hex << u;
            EXPECT_EQ(usedDefault, TRUE) << std::hex << u;
        }
        // The byte after the result must be untouched, also for units that were replaced.
        EXPECT_EQ(out[1], '#');
    }
}

struct VCp1252Case {
    const char* name;
    std::wstring units;
    std::string_view expected;
};

TEST(WideCharToMultiByte, Cp1252CaseTable) {
    // ToNarrow passes no flags, so characters outside the code page may differ by system, and
    // kWindows picks the expected text. Units 0x80, 0x82 and 0x9F become '?', since those bytes
    // stand for other characters, while the five undefined positions pass through as themselves.
    // "Grüße €" is written all in hex because the "e" after \xDF would be read as part of the
    // escape.
    const VCp1252Case cases[] = {
        {"German with euro", Wide(u"Grüße €"), "\x47\x72\xFC\xDF\x65\x20\x80"sv},
        {"the 27 defined characters of 0x80..0x9F",
         Units({0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178}),
         "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"sv},
        {"the five undefined positions", Units({0x81, 0x8D, 0x8F, 0x90, 0x9D}), "\x81\x8D\x8F\x90\x9D"sv},
        {"C1 controls whose bytes hold other characters", Units({0x80, 0x82, 0x9F}), "???"sv},
        // Windows' best fit: U+0100 to "A", omega to "O".
        {"boundaries", Units({0x7F, 0xA0, 0xFF, 0x100}),
         kWindows ? "\x7F\xA0\xFF"
                    "A"sv
                  : "\x7F\xA0\xFF?"sv},
        {"Greek omega", Units({0x3A9}), kWindows ? "O"sv : "?"sv},
        {"surrogate pair: one ? per unit", Units({0xD83D, 0xDE00}), "??"sv},
        {"lone surrogate", Units({0xDC00}), "?"sv},
        {"NUL", Units({0}), "\0"sv},
    };
    for (const VCp1252Case& c : cases) {
        int count = -1;
        const std::string result = ToNarrow(kCp1252, c.units, &count);
        EXPECT_EQ(count, static_cast<int>(c.expected.size())) << c.name;
        EXPECT_EQ(Hex(result), Hex(c.expected)) << c.name;
    }
    if (kWideUnitsAbove16Bits) {
        // Cut to 16 bits, 0x10000 would be a NUL, which the code page does have. The '?' shows
        // that the full value is looked at, and the "A" that exactly one unit was consumed.
        EXPECT_EQ(Hex(ToNarrow(kCp1252, Units({0x10000, 0x41}))), Hex("?A"sv)) << "above 0xFFFF";
    }
}

TEST(CodePageConversion, Cp1252EveryByteRoundTrips) {
    std::string all;
    for (unsigned byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::wstring wide = ToWide(kCp1252, all);
    // A wrong length stops the test here, before the way back reports a long and less telling
    // difference. All 256 bytes go through in one call, the NUL at the front included, because the
    // length is given explicitly.
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(Hex(ToNarrow(kCp1252, wide)), Hex(all));
}

TEST(WideCharToMultiByte, Cp1252DefaultCharacter) {
    // A CJK ideograph has no look-alike in the code page on either system.
    const std::wstring text = Units({0x41, 0x4E00, 0x42});
    char out[8] = {};
    BOOL used = FALSE;
    EXPECT_EQ(WideCharToMultiByte(kCp1252, 0, text.data(), 3, out, 8, "*", &used), 3);
    EXPECT_EQ(std::string(out, 3), "A*B");
    EXPECT_EQ(used, TRUE);
    const std::wstring plain = Wide(u"Grüße");
    // Preset to the opposite of what is expected, as FALSE was before the first call: the function
    // must clear the flag when nothing was replaced, not merely leave it alone.
    used = TRUE;
    EXPECT_EQ(WideCharToMultiByte(kCp1252, 0, plain.data(), 5, out, 8, nullptr, &used), 5);
    EXPECT_EQ(used, FALSE);
}

TEST(WideCharToMultiByte, Utf8RefusesDefaultCharacterArguments) {
    if (UnderWine()) {
        GTEST_SKIP() << kWineReason << "it accepts a default character for UTF-8";
    }
    const std::wstring text = Wide(u"a");
    char out[8] = {};
    BOOL used = FALSE;
    // Each of the two arguments is passed alone, so each must cause the refusal by itself. The
    // input is a plain "a", which would otherwise convert and give 1.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 1, out, 8, "*", nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 1, out, 8, nullptr, &used), 0);
}

// ---------------------------------------------------------------------------
// Length, capacity and argument protocol
// ---------------------------------------------------------------------------

const UINT kCodePages[] = {kCp1252, CP_UTF8};

TEST(MultiByteToWideChar, LengthMinusOneIncludesTheNul) {
    for (UINT cp : kCodePages) {
        wchar_t out[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, out, 8), 4) << cp;
        // The explicit length 4 takes the NUL into the comparison; without it the expected string
        // would end at "abc".
        EXPECT_EQ(std::wstring(out, 4), std::wstring(L"abc\0", 4)) << cp;
        EXPECT_EQ(out[4], L'#');
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -1, nullptr, 0), 4) << cp;
        // An empty string still counts its NUL, so with length -1 a successful call gives at least
        // 1 and 0 always means failure.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "", -1, out, 8), 1) << cp;
        EXPECT_EQ(out[0], L'\0');
    }
    // Three bytes become one unit, plus the NUL.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE2\x82\xAC", -1, nullptr, 0), 2);
}

TEST(WideCharToMultiByte, LengthMinusOneIncludesTheNul) {
    for (UINT cp : kCodePages) {
        char out[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"abc", -1, out, 8, nullptr, nullptr), 4) << cp;
        EXPECT_EQ(std::string(out, 4), std::string("abc\0", 4)) << cp;
        EXPECT_EQ(out[4], '#');
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"", -1, out, 8, nullptr, nullptr), 1) << cp;
    }
    const std::wstring euro = Units({0x20AC, 0});
    // Three bytes for the euro sign and one for the NUL, which is converted like any other unit.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, euro.c_str(), -1, nullptr, 0, nullptr, nullptr), 4);
}

TEST(MultiByteToWideChar, CapacityZeroReturnsSizeNeededAndWritesNothing) {
    wchar_t out[4] = {L'#', L'#', L'#', L'#'};
    // One unit for "a" and two for the surrogate pair. The output pointer is valid here, so it is
    // the zero capacity, not a null pointer, that makes the call a size query.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x98\x80", 5, out, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(kCp1252, 0, "abc", 3, out, 0), 3);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
    for (wchar_t c : out) {
        EXPECT_EQ(c, L'#');
    }
}

TEST(WideCharToMultiByte, CapacityZeroReturnsSizeNeededAndWritesNothing) {
    char out[4] = {'#', '#', '#', '#'};
    const std::wstring text = Units({0x41, 0x20AC, 0xD83D, 0xDE00});
    // UTF-8 needs 1 + 3 + 4 bytes for "A", the euro sign and the pair. Code page 1252 needs 4,
    // because each half of the pair is replaced on its own.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 4, out, 0, nullptr, nullptr), 8);
    EXPECT_EQ(WideCharToMultiByte(kCp1252, 0, text.data(), 4, out, 0, nullptr, nullptr), 4);
    for (char c : out) {
        EXPECT_EQ(c, '#');
    }
}

// Exact fit succeeds; one less gives 0 and nothing is written past the
// capacity handed over.
TEST(MultiByteToWideChar, BufferTooSmallGivesZeroAndNoWritePastIt) {
    const struct {
        UINT cp;
        std::string_view bytes;
        int needed;
        bool endsInPair;
    } cases[] = {
        {CP_UTF8, "abc"sv, 3, false},
        {CP_UTF8, "\xF0\x9F\x98\x80"sv, 2, true},  // the pair must fit whole
        {CP_UTF8, "a\xF0\x9F\x98\x80"sv, 3, true},
        {CP_UTF8, "\xE2\x82\xAC\xE2\x82\xAC"sv, 2, false},
        {kCp1252, "\x80\x81xyz"sv, 5, false},
    };
    // Wine fills a buffer one unit short of a pair with its high half and
    // counts it; the writes still stay inside the capacity.
    const bool checkPairCount = !UnderWine();
    for (const auto& c : cases) {
        // Starts at 1, because a capacity of 0 asks for the size and would return `needed` instead
        // of failing.
        for (int capacity = 1; capacity <= c.needed; ++capacity) {
            // Larger than any `needed` in the table, so that a write past the stated capacity
            // lands in cells that are inspected below and not outside the vector.
            std::vector<wchar_t> out(16, L'#');
            const int n =
                MultiByteToWideChar(c.cp, 0, c.bytes.data(), static_cast<int>(c.bytes.size()), out.data(), capacity);
            // Under Wine only the count of a pair row with too little room is left unchecked.
            // Exact fits and rows without a pair are still compared, and the cells past the
            // capacity are inspected in every case.
            if (checkPairCount || !c.endsInPair || capacity == c.needed) {
                EXPECT_EQ(n, capacity == c.needed ? c.needed : 0) << Hex(c.bytes) << " capacity " << capacity;
            }
            // Begins at the capacity: a failed call may leave part of the text in the cells before
            // it, so callers must not use the buffer after a return of 0.
            for (std::size_t i = static_cast<std::size_t>(capacity); i < out.size(); ++i) {
                EXPECT_EQ(out[i], L'#') << Hex(c.bytes) << " capacity " << capacity << " index " << i;
            }
        }
    }
}

TEST(WideCharToMultiByte, BufferTooSmallGivesZeroAndNoWritePastIt) {
    const struct {
        UINT cp;
        std::wstring units;
        // In bytes, counted by hand: 0x41 and 0xFC take 1 + 2, and a lone 0xD800 takes the 3 of
        // U+FFFD. The 1252 row needs 3 on either system, because the omega becomes one byte
        // whether it is replaced or mapped to a look-alike.
        int needed;
    } cases[] = {
        {CP_UTF8, Units({0x61, 0x62, 0x63}), 3}, {CP_UTF8, Units({0x20AC}), 3},  // one unit fills 3 bytes exactly
        {CP_UTF8, Units({0xD83D, 0xDE00}), 4},   {CP_UTF8, Units({0xD800}), 3},
        {CP_UTF8, Units({0x41, 0x00FC}), 3},     {kCp1252, Units({0x20AC, 0x3A9, 0x41}), 3},
    };
    for (const auto& c : cases) {
        for (int capacity = 1; capacity <= c.needed; ++capacity) {
            std::vector<char> out(16, '#');
            const int n = WideCharToMultiByte(c.cp, 0, c.units.data(), static_cast<int>(c.units.size()), out.data(),
                                              capacity, nullptr, nullptr);
            EXPECT_EQ(n, capacity == c.needed ? c.needed : 0) << Hex(c.units) << " capacity " << capacity;
            for (std::size_t i = static_cast<std::size_t>(capacity); i < out.size(); ++i) {
                EXPECT_EQ(out[i], '#') << Hex(c.units) << " capacity " << capacity << " index " << i;
            }
        }
    }
}

TEST(MultiByteToWideChar, InvalidArgumentsGiveZero) {
    wchar_t out[8] = {};
    for (UINT cp : kCodePages) {
        // A zero length is an error and not an empty conversion, so a caller with possibly empty
        // text has to handle that case before the call.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", 0, out, 8), 0) << "zero length";
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", 3, out, -1), 0) << "negative capacity";
        EXPECT_EQ(MultiByteToWideChar(cp, 0, nullptr, 3, out, 8), 0) << "null input";
        // With length -1 the function would search for the NUL, so the null pointer must be
        // refused before that search.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, nullptr, -1, out, 8), 0) << "null input, length -1";
        // A null output is allowed only together with capacity 0, as in the size queries.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", 3, nullptr, 8), 0) << "null output with capacity";
    }
    EXPECT_EQ(MultiByteToWideChar(1200, 0, "abc", 3, out, 8), 0) << "UTF-16 is no multibyte code page";
    EXPECT_EQ(MultiByteToWideChar(65002, 0, "abc", 3, out, 8), 0) << "no such code page";
}

// The Linux layer knows only the two code pages the component uses and no
// flags; Windows knows more of both.
TEST(MultiByteToWideChar, LinuxLayerRefusesOtherCodePagesAndFlags) {
    // This holds under Wine as well, since the constant depends on the build alone.
    if (kWindows) {
        GTEST_SKIP() << "Windows accepts further code pages, flags and negative lengths; this is the Linux "
                        "layer's own limit";
    }
    wchar_t out[8] = {};
    for (UINT cp : kCodePages) {
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", -2, out, 8), 0) << "length -2: only -1 means up to the NUL";
        EXPECT_EQ(MultiByteToWideChar(cp, 1, "abc", 3, out, 8), 0) << "nonzero flags";
        EXPECT_EQ(MultiByteToWideChar(cp, 0x8, "abc", 3, out, 8), 0) << "MB_ERR_INVALID_CHARS unsupported";
    }
    // The values 0 and 1 are CP_ACP and CP_OEMCP, which Windows resolves to the system's own code
    // pages; here they are refused like the rest. The input is plain ASCII, so a code page that
    // was accepted by mistake would give 3.
    for (UINT cp : {0u, 1u, 437u, 850u, 1200u, 1250u, 1251u, 28591u, 65000u, 65002u}) {
        EXPECT_EQ(MultiByteToWideChar(cp, 0, "abc", 3, out, 8), 0) << "code page " << cp;
    }
}

TEST(WideCharToMultiByte, InvalidArgumentsGiveZero) {
    char out[8] = {};
    for (UINT cp : kCodePages) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"abc", 0, out, 8, nullptr, nullptr), 0) << "zero length";
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"abc", 3, out, -1, nullptr, nullptr), 0) << "negative capacity";
        EXPECT_EQ(WideCharToMultiByte(cp, 0, nullptr, 3, out, 8, nullptr, nullptr), 0) << "null input";
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"abc", 3, nullptr, 8, nullptr, nullptr), 0) << "null output";
    }
    EXPECT_EQ(WideCharToMultiByte(1200, 0, L"abc", 3, out, 8, nullptr, nullptr), 0)
        << "UTF-16 is no multibyte code page";
}

TEST(WideCharToMultiByte, LinuxLayerRefusesOtherCodePagesAndFlags) {
    if (kWindows) {
        GTEST_SKIP() << "Windows accepts further code pages, flags and negative lengths; this is the Linux "
                        "layer's own limit";
    }
    char out[8] = {};
    for (UINT cp : kCodePages) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"abc", -2, out, 8, nullptr, nullptr), 0)
            << "length -2: only -1 means up to the NUL";
        // 0x400 is WC_NO_BEST_FIT_CHARS, so even the flag that asks for this layer's own behaviour
        // is refused.
        EXPECT_EQ(WideCharToMultiByte(cp, 0x400, L"abc", 3, out, 8, nullptr, nullptr), 0) << "nonzero flags";
    }
    for (UINT cp : {0u, 437u, 1200u, 1250u, 28591u, 65000u}) {
        EXPECT_EQ(WideCharToMultiByte(cp, 0, L"abc", 3, out, 8, nullptr, nullptr), 0) << "code page " << cp;
    }
}

TEST(CodePageConversion, ConvertsExactlyTheGivenLength) {
    wchar_t wide[8] = {L'#', L'#', L'#', L'#', L'#', L'#', L'#', L'#'};
    // With an explicit length no NUL is added, so the third cell must keep its '#'.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 2, wide, 8), 2);
    EXPECT_EQ(wide[2], L'#');
    // A length that cuts a sequence converts the cut part as invalid.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xE2\x82\xAC", 2, wide, 8), 1);
    // E2 82 is the valid start of a three-byte sequence, so the two bytes together give a single
    // U+FFFD and the count above is 1, not 2.
    EXPECT_EQ(static_cast<std::uint32_t>(wide[0]), 0xFFFDu);
    char narrow[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abcdef", 3, narrow, 8, nullptr, nullptr), 3);
    EXPECT_EQ(narrow[3], '#');
    // A length that splits a surrogate pair leaves the high half unpaired.
    const std::wstring pair = Units({0xD83D, 0xDE00});
    // Text converted in pieces must therefore be cut between characters: the low half left over
    // would become a second U+FFFD in the next call.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair.data(), 1, narrow, 8, nullptr, nullptr), 3);
    EXPECT_EQ(Hex(std::string_view(narrow, 3)), "EF BF BD");
}

}  // namespace

/*
 * Checks how ClassifyForCp1252 sorts text into direct, special and unmapped for Windows-1252.
 * Chosen texts show how units combine, a sweep over the 16-bit units checks each one alone, and a
 * final test ties the special class to the bytes the real conversion yields. The table of high
 * characters serves both the sweep and that last test, so a wrong entry shows up in the
 * conversion.
 */
#include "Util/TextConv.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

#include "standins/buffers/NBuffers.h"

namespace {

struct ClassifyCase {
    const char* mpName;
    std::vector<std::uint32_t> mUnits;
    int mExpected;
};

// On a 16-bit wchar_t the cast drops the upper bits, 0x10041 becoming 0x41, so callers must leave
// out units that do not fit.
std::wstring TextOf(const std::vector<std::uint32_t>& units) {
    std::wstring text;
    for (std::uint32_t unit : units) {
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

// The characters at bytes 0x80..0x9F of Windows-1252, with their bytes.
struct HighCharacter {
    wchar_t mUnit;
    unsigned char mByte;
};

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no entry, since Windows-1252 defines no character
// there.
const HighCharacter kHighCharacters[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86}, {0x2021, 0x87},
    {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C}, {0x017D, 0x8E}, {0x2018, 0x91},
    {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98},
    {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B}, {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

bool IsHighCharacter(std::uint32_t unit) {
    for (const HighCharacter& character : kHighCharacters) {
        if (static_cast<std::uint32_t>(character.mUnit) == unit) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Direct ranks below special and special below unmapped. The euro and Omega appear in both orders,
// so neither the first nor the last unit alone can decide the class.
TEST(TextConvClassifyTest, TextsGetTheClassOfTheirWorstUnit) {
    const ClassifyCase cases[] = {
        {"empty", {}, Cp1252Direct},
        {"Gruesse", {'G', 'r', 0xFC, 0xDF, 'e'}, Cp1252Direct},
        {"Latin-1 edges", {0x01, 0x7F, 0xA0, 0xFF}, Cp1252Direct},
        {"Gruesse euro", {'G', 'r', 0xFC, 0xDF, 'e', ' ', 0x20AC}, Cp1252Special},
        {"Omega", {0x03A9}, Cp1252Unmapped},
        {"euro then Omega", {0x20AC, 0x03A9}, Cp1252Unmapped},
        {"Omega then euro", {0x03A9, 0x20AC}, Cp1252Unmapped},
        {"U+0081, undefined in Windows-1252", {0x0081}, Cp1252Special},
        {"U+0080 and U+009F", {0x0080, 0x009F}, Cp1252Special},
        {"U+0100, first beyond Latin-1", {0x0100}, Cp1252Unmapped},
        {"surrogate pair", {'a', 0xD83D, 0xDE00}, Cp1252Unmapped},
        {"lone low surrogate", {0xDC00}, Cp1252Unmapped},
        {"U+FFFF", {0xFFFF}, Cp1252Unmapped},
        // Wider units must not wrap into the table: 0x10041 would read 'A',
        // 0x10080 a special entry.
        {"unit above 0xFFFF", {0x1F600}, Cp1252Unmapped},
        {"unit 0x10041", {'x', 0x10041}, Cp1252Unmapped},
        {"unit 0x10080 after euro", {0x20AC, 0x10080}, Cp1252Unmapped},
        {"all bits set", {0xFFFFFFFFu}, Cp1252Unmapped},
    };
    for (const ClassifyCase& testCase : cases) {
        // One unit that does not fit rules out the whole case: truncated, 0x10041 would turn into
        // a plain 'A' and be classed as direct.
        const bool unitsFit = std::all_of(testCase.mUnits.begin(), testCase.mUnits.end(), [](auto unit) {
            return sizeof(wchar_t) > 2 || static_cast<std::uint32_t>(unit) <= 0xFFFF;
        });
        if (!unitsFit) {
            continue;  // such units exist only where wchar_t is wider than 16 bits
        }
        const std::wstring text = TextOf(testCase.mUnits);
        EXPECT_EQ(ClassifyForCp1252(text.c_str()), testCase.mExpected) << testCase.mpName;
    }
}

TEST(TextConvClassifyTest, WalkEndsAtTheTerminator) {
    // The Omega behind the first terminator would make the text unmapped if it were read.
    const wchar_t text[] = {'a', 0, 0x03A9, 0};
    EXPECT_EQ(ClassifyForCp1252(text), Cp1252Direct);
}

TEST(TextConvClassifyTest, EveryUnitHasItsClass) {
    // Starts at 1 because a unit of 0 would be the terminator and leave an empty text. Surrogates
    // are included and expected to be unmapped.
    for (std::uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
        int expected = Cp1252Unmapped;
        // After this test, the next branch's upper limit of 0x9F covers just 0x80 to 0x9F,
        // including the positions Windows-1252 leaves undefined.
        if (unit <= 0x7F || (unit >= 0xA0 && unit <= 0xFF)) {
            expected = Cp1252Direct;
        } else if (unit <= 0x9F || IsHighCharacter(unit)) {
            expected = Cp1252Special;
        }
        const wchar_t text[] = {static_cast<wchar_t>(unit), 0};
        // Stops at the first wrong unit, as one shifted range could otherwise report thousands of
        // failures.
        ASSERT_EQ(ClassifyForCp1252(text), expected) << "unit 0x" << std::hex << unit;
    }
}

// The special characters are exactly those the Windows-1252 conversion turns
// into bytes 0x80..0x9F.
TEST(TextConvClassifyTest, SpecialCharactersConvertToTheirHighBytes) {
    // Classification works without buffers; the conversion below needs a provider.
    SetTextConvBuffers(NBuffers::GetTextConvBuffers());
    for (const HighCharacter& character : kHighCharacters) {
        const wchar_t text[] = {character.mUnit, 0};
        EXPECT_EQ(ClassifyForCp1252(text), Cp1252Special) << std::hex << static_cast<unsigned>(character.mUnit);
        EXPECT_EQ(WideToCp1252(text), std::string(1, static_cast<char>(character.mByte)))
            << std::hex << static_cast<unsigned>(character.mUnit);
    }
}

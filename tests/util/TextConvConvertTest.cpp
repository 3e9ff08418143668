/*
 * Tests the conversions between wide text and Windows-1252 or UTF-8, and the buffers they ask for.
 * The same case lists run against two kinds of provider: a recording one with exactly sized
 * buffers, which shows the requested counts, and the buffer library's own, where only the results
 * can be checked. A third fixture installs a provider that yields no buffers, to show how failure
 * is reported. Each fixture installs its provider in SetUp, since the conversions use whichever
 * was installed last.
 */
#include "Util/TextConv.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "VRecordingBuffers.h"
#include "platform/Win32.h"
#include "standins/buffers/NBuffers.h"

namespace {

// A unit without a Windows-1252 byte: the Linux layer gives "?"; Windows,
// the reference on Windows, gives its best-fit character where it has one.
#if defined(_WIN32)
const char* const kOmegaInCp1252 = "O";
#else
const char* const kOmegaInCp1252 = "?";
#endif

constexpr unsigned kCp1252 = 1252;

// Takes numbers because values above 0x7F may not fit a signed char; the cast keeps the bit
// pattern.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string bytes;
    for (unsigned value : values) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// Allows lone surrogates, which a universal character name in a literal cannot express.
std::wstring Units(std::initializer_list<unsigned> values) {
    std::wstring units;
    for (unsigned value : values) {
        units.push_back(static_cast<wchar_t>(value));
    }
    return units;
}

std::wstring Repeat(const std::wstring& piece, std::size_t times) {
    std::wstring text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The expected bytes depend on the code page, so each target encoding has its own list of these
// cases.
struct NarrowCase {
    const char* mpName;
    std::wstring mText;
    std::string mExpected;
};

// Seven units that need 7 bytes in Windows-1252 but 11 in UTF-8: four of one byte, two of two
// bytes and the euro with three.
const std::wstring kGruesseEuro = L"Gr\u00FC\u00DFe \u20AC";

// The embedded NUL case gives its length of 3 explicitly, because a literal alone would end at the
// NUL. It shows that the conversion goes by the string's size.
std::vector<NarrowCase> Cp1252Cases() {
    return {
        {"Gruesse euro", kGruesseEuro, Bytes({0x47, 0x72, 0xFC, 0xDF, 0x65, 0x20, 0x80})},
        {"empty", L"", ""},
        {"unmapped Omega", L"\u03A9", kOmegaInCp1252},
        {"undefined position U+0081", Units({0x81}), Bytes({0x81})},
        {"embedded NUL", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {"long", Repeat(kGruesseEuro, 2000), Repeat(Bytes({0x47, 0x72, 0xFC, 0xDF, 0x65, 0x20, 0x80}), 2000)},
    };
}

// The euro cases use up the three bytes per unit completely: 5000 units give 15000 bytes. A
// surrogate pair stays below that, with 4 bytes out of the 6 requested for its two units.
std::vector<NarrowCase> Utf8Cases() {
    return {
        {"euro fills three bytes", L"\u20AC", Bytes({0xE2, 0x82, 0xAC})},
        {"empty", L"", ""},
        {"Gruesse euro", kGruesseEuro, Bytes({0x47, 0x72, 0xC3, 0xBC, 0xC3, 0x9F, 0x65, 0x20, 0xE2, 0x82, 0xAC})},
        {"surrogate pair", Units({0xD83D, 0xDE00}), Bytes({0xF0, 0x9F, 0x98, 0x80})},
        {"embedded NUL", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
        {"long, every byte of the buffer", Repeat(L"\u20AC", 5000), Repeat(Bytes({0xE2, 0x82, 0xAC}), 5000)},
    };
}

struct WideCase {
    const char* mpName;
    std::string mUtf8;
    std::wstring mExpected;  // without the terminator, which is checked too
};

// The ASCII case is the tightest one: 17 bytes become 17 units, which with the terminator fill the
// 18 requested. Longer sequences leave room, the euro using 2 of 4. An invalid byte becomes U+FFFD
// and does not fail the conversion.
std::vector<WideCase> Utf8ToWideCases() {
    return {
        {"empty", "", L""},
        {"euro", Bytes({0xE2, 0x82, 0xAC}), L"\u20AC"},
        {"Gruesse", Bytes({0x47, 0x72, 0xC3, 0xBC, 0xC3, 0x9F, 0x65}), L"Gr\u00FC\u00DFe"},
        {"four-byte sequence", Bytes({0xF0, 0x9F, 0x98, 0x80}), Units({0xD83D, 0xDE00})},
        {"ASCII, one unit per byte", "node [shape=box];", L"node [shape=box];"},
        {"invalid byte", Bytes({0x61, 0xFF}), Units({0x61, 0xFFFD})},
    };
}

// Reads as many units as expected and then looks for the terminator, so a text that is too long
// fails as well. The null check leaves only this helper; the calling test goes on.
void ExpectTerminatedText(const wchar_t* pResult, const std::wstring& expected, const char* pName) {
    ASSERT_NE(pResult, nullptr) << pName;
    EXPECT_EQ(std::wstring(pResult, expected.size()), expected) << pName;
    EXPECT_EQ(pResult[expected.size()], L'\0') << pName;
}

class TextConvConvertTest : public testing::Test {
protected:
    // The conversions keep using this very object, so a test can set mRefuse after this call and
    // read the recorded requests afterwards.
    void SetUp() override { SetTextConvBuffers(mBuffers); }

    VRecordingBuffers mBuffers;
};

class TextConvRealProviderTest : public testing::Test {
protected:
    void SetUp() override { SetTextConvBuffers(NBuffers::GetTextConvBuffers()); }
};

class TextConvNullProviderTest : public testing::Test {
protected:
    void SetUp() override { SetTextConvBuffers(NBuffers::GetNullBuffers()); }
};

}  // namespace

// --- ConvertToWide and ConvertToNarrow -------------------------------------

TEST_F(TextConvConvertTest, ConvertToWideFillsTheRequestedBuffer) {
    wchar_t* pResult = nullptr;
    // The buffer is requested with the given capacity of 5, while the result counts the 2 units
    // written.
    EXPECT_EQ(ConvertToWide(kCp1252, "\x80\xFC", 2, &pResult, 5), 2);
    // The braces make a list with the single element 5, so this also checks that there was just
    // one request.
    EXPECT_EQ(mBuffers.mWideRequests, std::vector<std::size_t>{5});
    ASSERT_EQ(pResult, mBuffers.mpWide.get());
    EXPECT_EQ(pResult[0], static_cast<wchar_t>(0x20AC));
    EXPECT_EQ(pResult[1], static_cast<wchar_t>(0xFC));
}

TEST_F(TextConvConvertTest, ConvertToWideUsesTheGivenCodePage) {
    wchar_t* pResult = nullptr;
    // Two bytes give one unit only if read as UTF-8; in Windows-1252 they would be two characters.
    EXPECT_EQ(ConvertToWide(CP_UTF8, "\xC3\xBC", 2, &pResult, 2), 1);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(pResult[0], static_cast<wchar_t>(0xFC));
}

TEST_F(TextConvConvertTest, ConvertToNarrowFillsTheRequestedBuffer) {
    char* pResult = nullptr;
    const wchar_t text[] = {0x20AC, 0xFC};
    EXPECT_EQ(ConvertToNarrow(kCp1252, text, 2, &pResult, 2), 2);
    EXPECT_EQ(mBuffers.mNarrowRequests, std::vector<std::size_t>{2});
    ASSERT_EQ(pResult, mBuffers.mpNarrow.get());
    EXPECT_EQ(std::string(pResult, 2), Bytes({0x80, 0xFC}));

    // The same two units now need 3 + 2 = 5 of the 6 bytes. The result must be the number written,
    // not the capacity.
    EXPECT_EQ(ConvertToNarrow(CP_UTF8, text, 2, &pResult, 6), 5);
    ASSERT_NE(pResult, nullptr);
    EXPECT_EQ(std::string(pResult, 5), Bytes({0xE2, 0x82, 0xAC, 0xC3, 0xBC}));
}

// A failed platform conversion leaves no pointer to a half-written buffer.
TEST_F(TextConvConvertTest, FailedConversionsGiveZeroAndNull) {
    wchar_t placeholderWide = 0;
    char placeholderNarrow = 0;

    // Starts out non-null, so the null expected below must have been stored by the call. The
    // pointers are set again before each further call for the same reason.
    wchar_t* pWide = &placeholderWide;
    EXPECT_EQ(ConvertToWide(CP_UTF8, "abc", 3, &pWide, 2), 0) << "buffer too small";
    EXPECT_EQ(pWide, nullptr);
    pWide = &placeholderWide;
    // The Win32 conversion functions treat a source length of zero as an error, so this is a
    // failure and not an empty success.
    EXPECT_EQ(ConvertToWide(CP_UTF8, "abc", 0, &pWide, 3), 0) << "zero length";
    EXPECT_EQ(pWide, nullptr);

    char* pNarrow = &placeholderNarrow;
    // One unit, but the euro needs three bytes and only two are offered.
    EXPECT_EQ(ConvertToNarrow(CP_UTF8, L"\u20AC", 1, &pNarrow, 2), 0) << "buffer too small";
    EXPECT_EQ(pNarrow, nullptr);
    pNarrow = &placeholderNarrow;
    EXPECT_EQ(ConvertToNarrow(kCp1252, L"abc", 0, &pNarrow, 3), 0) << "zero length";
    EXPECT_EQ(pNarrow, nullptr);
}

TEST_F(TextConvConvertTest, RefusedBufferGivesZeroAndNull) {
    mBuffers.mRefuse = true;
    wchar_t placeholderWide = 0;
    char placeholderNarrow = 0;

    wchar_t* pWide = &placeholderWide;
    EXPECT_EQ(ConvertToWide(CP_UTF8, "abc", 3, &pWide, 3), 0);
    EXPECT_EQ(pWide, nullptr);
    // The provider records a request before refusing it, which proves that the call got as far as
    // asking for a buffer.
    EXPECT_EQ(mBuffers.mWideRequests, std::vector<std::size_t>{3});

    char* pNarrow = &placeholderNarrow;
    EXPECT_EQ(ConvertToNarrow(kCp1252, L"abc", 3, &pNarrow, 3), 0);
    EXPECT_EQ(pNarrow, nullptr);
    EXPECT_EQ(mBuffers.mNarrowRequests, std::vector<std::size_t>{3});
}

TEST_F(TextConvConvertTest, ConversionsUseTheProviderInstalledLast) {
    // Lives only until the end of this test, so the next test must install a provider of its own
    // before it converts anything.
    VRecordingBuffers later;
    SetTextConvBuffers(later);
    EXPECT_EQ(WideToUtf8(L"ab"), "ab");
    EXPECT_NE(Utf8ToWide("ab"), nullptr);
    EXPECT_TRUE(mBuffers.mNarrowRequests.empty());
    EXPECT_TRUE(mBuffers.mWideRequests.empty());
    EXPECT_EQ(later.mNarrowRequests.size(), 1u);
    EXPECT_EQ(later.mWideRequests.size(), 1u);
}

// --- The text functions, with buffers of exactly the requested size ---------

TEST_F(TextConvConvertTest, WideToCp1252AsksOneBytePerUnit) {
    for (const NarrowCase& testCase : Cp1252Cases()) {
        // Requests pile up across calls; without clearing, the comparison below would see those of
        // earlier cases too.
        mBuffers.mNarrowRequests.clear();
        EXPECT_EQ(WideToCp1252(testCase.mText), testCase.mExpected) << testCase.mpName;
        // Holds for the empty text as well, which still makes one request, for 0 bytes.
        EXPECT_EQ(mBuffers.mNarrowRequests, std::vector<std::size_t>{testCase.mText.size()}) << testCase.mpName;
    }
}

TEST_F(TextConvConvertTest, WideToUtf8AsksThreeBytesPerUnit) {
    for (const NarrowCase& testCase : Utf8Cases()) {
        mBuffers.mNarrowRequests.clear();
        EXPECT_EQ(WideToUtf8(testCase.mText), testCase.mExpected) << testCase.mpName;
        EXPECT_EQ(mBuffers.mNarrowRequests, std::vector<std::size_t>{3 * testCase.mText.size()}) << testCase.mpName;
    }
}

TEST_F(TextConvConvertTest, Utf8ToWideAsksOneUnitPerByteAndTheTerminator) {
    for (const WideCase& testCase : Utf8ToWideCases()) {
        mBuffers.mWideRequests.clear();
        const wchar_t* pResult = Utf8ToWide(testCase.mUtf8.c_str());
        EXPECT_EQ(mBuffers.mWideRequests, std::vector<std::size_t>{testCase.mUtf8.size() + 1}) << testCase.mpName;
        // The result is the provider's buffer itself and not a copy, so it is valid only until the
        // next wide request replaces that buffer.
        EXPECT_EQ(pResult, mBuffers.mpWide.get()) << testCase.mpName;
        ExpectTerminatedText(pResult, testCase.mExpected, testCase.mpName);
    }
}

TEST_F(TextConvConvertTest, RefusedBufferGivesNullOrEmptyText) {
    mBuffers.mRefuse = true;
    // Only this function can tell failure from empty text, by returning null; the narrow ones give
    // an empty string in both cases.
    EXPECT_EQ(Utf8ToWide("abc"), nullptr);
    EXPECT_EQ(WideToCp1252(kGruesseEuro), "");
    EXPECT_EQ(WideToUtf8(kGruesseEuro), "");
    EXPECT_TRUE(WideToUtf8InScratch({kGruesseEuro, L"x"}).empty());
}

// --- Pieces of one text into one scratch buffer -----------------------------

// One request for all pieces, at three bytes per unit, and each piece's bytes
// right behind the previous one's; empty pieces add nothing.
TEST_F(TextConvConvertTest, WideToUtf8InScratchJoinsThePieces) {
    // The view points into the recording provider's buffer, so it must be read before the second
    // conversion below replaces that buffer.
    const std::string_view joined = WideToUtf8InScratch({L"Gr", L"", L"\u00FC\u00DF", L"e \u20AC"});
    EXPECT_EQ(std::string(joined), Bytes({0x47, 0x72, 0xC3, 0xBC, 0xC3, 0x9F, 0x65, 0x20, 0xE2, 0x82, 0xAC}));
    EXPECT_EQ(joined.data(), mBuffers.mpNarrow.get());
    // The pieces have 2 + 0 + 2 + 3 = 7 units, so 21 bytes are requested, of which 11 are used.
    EXPECT_EQ(mBuffers.mNarrowRequests, std::vector<std::size_t>{3 * 7});

    // Every byte of an exactly sized buffer, over a piece boundary.
    mBuffers.mNarrowRequests.clear();
    // The first piece fills bytes 0 to 8, leaving exactly three for the second. If the whole
    // capacity were offered again for the second piece, an overrun could go unnoticed.
    EXPECT_EQ(std::string(WideToUtf8InScratch({Repeat(L"\u20AC", 3), L"\u20AC"})),
              Repeat(Bytes({0xE2, 0x82, 0xAC}), 4));
    EXPECT_EQ(mBuffers.mNarrowRequests, std::vector<std::size_t>{3 * 4});
}

TEST_F(TextConvConvertTest, WideToUtf8InScratchOfNothingIsEmpty) {
    EXPECT_TRUE(WideToUtf8InScratch({}).empty());
    EXPECT_TRUE(WideToUtf8InScratch({L"", L""}).empty());
}

// Each piece is converted on its own: the halves of a pair in two pieces are
// two lone surrogates.
TEST_F(TextConvConvertTest, WideToUtf8InScratchConvertsEachPieceOnItsOwn) {
    const std::wstring high = Units({0xD83D});
    const std::wstring low = Units({0xDE00});
    // Each half becomes U+FFFD, three bytes in UTF-8, so two pieces give six bytes where the
    // joined pair below gives four.
    EXPECT_EQ(std::string(WideToUtf8InScratch({high, low})), Bytes({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(std::string(WideToUtf8InScratch({high + low})), Bytes({0xF0, 0x9F, 0x98, 0x80}));
}

// --- The same with the buffer library's providers ---------------------------

TEST_F(TextConvRealProviderTest, WideToCp1252) {
    for (const NarrowCase& testCase : Cp1252Cases()) {
        EXPECT_EQ(WideToCp1252(testCase.mText), testCase.mExpected) << testCase.mpName;
    }
}

TEST_F(TextConvRealProviderTest, WideToUtf8) {
    for (const NarrowCase& testCase : Utf8Cases()) {
        EXPECT_EQ(WideToUtf8(testCase.mText), testCase.mExpected) << testCase.mpName;
    }
}

TEST_F(TextConvRealProviderTest, Utf8ToWide) {
    for (const WideCase& testCase : Utf8ToWideCases()) {
        // Each result is checked before the next conversion, which may reuse the same buffer.
        ExpectTerminatedText(Utf8ToWide(testCase.mUtf8.c_str()), testCase.mExpected, testCase.mpName);
    }
}

// A reused buffer that held a longer text before must still end where the
// new text ends.
TEST_F(TextConvRealProviderTest, ShorterTextAfterLongerOne) {
    const std::string longText(300, 'x');
    ExpectTerminatedText(Utf8ToWide(longText.c_str()), std::wstring(300, L'x'), "long");
    // Units of the long text may still follow "ab" in the buffer, so the terminator at index 2 has
    // to come from this conversion.
    ExpectTerminatedText(Utf8ToWide("ab"), L"ab", "short");
    // 300 units at three bytes each; the two-byte text after it must not keep this length.
    EXPECT_EQ(WideToUtf8(std::wstring(300, L'\u20AC')).size(), 900u);
    EXPECT_EQ(WideToUtf8(L"ab"), "ab");
}

TEST_F(TextConvNullProviderTest, ConversionsFail) {
    // Even empty text needs a buffer for its terminator, so it fails too.
    EXPECT_EQ(Utf8ToWide(""), nullptr);
    EXPECT_EQ(Utf8ToWide("\xE2\x82\xAC"), nullptr);
    EXPECT_EQ(WideToCp1252(kGruesseEuro), "");
    EXPECT_EQ(WideToUtf8(L"\u20AC"), "");
    EXPECT_TRUE(WideToUtf8InScratch({L"\u20AC"}).empty());

    wchar_t placeholder = 0;
    wchar_t* pWide = &placeholder;
    EXPECT_EQ(ConvertToWide(CP_UTF8, "abc", 3, &pWide, 3), 0);
    EXPECT_EQ(pWide, nullptr);
    // Only has to be a non-null starting value, to show that the failed call stores null.
    char* pNarrow = reinterpret_cast<char*>(&placeholder);
    EXPECT_EQ(ConvertToNarrow(kCp1252, L"abc", 3, &pNarrow, 3), 0);
    EXPECT_EQ(pNarrow, nullptr);
}

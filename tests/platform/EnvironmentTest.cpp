// _wgetenv: read anew at every call, UTF-8 to UTF-16, null when unset, each
// name's result valid until the next call for that name.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/Win32.h"
#include "tests/platform/TestText.h"
#include "tests/support/ScopedEnv.h"

using NTestEnvironment::VScopedEnv;
using NTestText::Hex;
using NTestText::Units;
using NTestText::Wide;

namespace {

// The wide names must spell the same variables as the narrow names given to the VScopedEnv guards,
// or the lookups would miss what the guards set.
const wchar_t kName[] = L"LUMIVAR_TEST_VARIABLE";
const wchar_t kOtherName[] = L"LUMIVAR_TEST_OTHER";

// In the invalid case FF can never occur in UTF-8 and gives one U+FFFD. E2 82 is a three-byte
// sequence cut short and also gives one, not one for each byte.
TEST(WGetEnv, ConvertsTheValueFromUtf8) {
    VScopedEnv guard("LUMIVAR_TEST_VARIABLE");
    const struct {
        const char* name;
        std::string value;
        std::wstring expected;
    } cases[] = {
        {"ASCII", "cmd", Wide(u"cmd")},
        {"empty value", "", Wide(u"")},
        {"blanks and quotes", "/usr/bin/my \"tool\"", Wide(u"/usr/bin/my \"tool\"")},
        {"non-ASCII",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xF0\x9D\x84\x9E",
         Wide(u"Grüße € 𝄞")},
        {"invalid UTF-8",
         "a\xFF"
         "b\xE2\x82",
         Units({0x61, 0xFFFD, 0x62, 0xFFFD})},
    };
    for (const auto& c : cases) {
        guard.Set(c.value);
        const wchar_t* pValue = _wgetenv(kName);
        // An empty value must give an empty string, not null, which is kept for unset names.
        // Stopping here also keeps a null out of the std::wstring constructor below.
        ASSERT_NE(pValue, nullptr) << c.name;
        EXPECT_EQ(Hex(std::wstring(pValue)), Hex(c.expected)) << c.name;
    }
}

TEST(WGetEnv, ReadsAnewAtEveryCall) {
    VScopedEnv guard("LUMIVAR_TEST_VARIABLE");
    guard.Unset();
    EXPECT_EQ(_wgetenv(kName), nullptr);
    guard.Set("first");
    ASSERT_NE(_wgetenv(kName), nullptr);
    EXPECT_STREQ(_wgetenv(kName), L"first");
    guard.Set("second value");
    EXPECT_STREQ(_wgetenv(kName), L"second value");
    guard.Unset();
    EXPECT_EQ(_wgetenv(kName), nullptr);
    guard.Set("third");
    EXPECT_STREQ(_wgetenv(kName), L"third");
}

TEST(WGetEnv, ResultStaysValidUntilTheNextCallForTheSameName) {
    VScopedEnv guard("LUMIVAR_TEST_VARIABLE");
    VScopedEnv otherGuard("LUMIVAR_TEST_OTHER");
    guard.Set("kept value");
    otherGuard.Set("other");
    const wchar_t* pKept = _wgetenv(kName);
    ASSERT_NE(pKept, nullptr);
    // Calls for other names, and changes to the environment, leave it alone.
    guard.Set("changed meanwhile, but not asked for");
    // The other values grow from 0 to 990 characters, mixed with lookups that find nothing, so a
    // buffer shared between names would be overwritten or moved under pKept.
    for (int i = 0; i < 100; ++i) {
        otherGuard.Set(std::string(static_cast<std::size_t>(i) * 10, 'x'));
        ASSERT_NE(_wgetenv(kOtherName), nullptr);
        EXPECT_EQ(_wgetenv(L"LUMIVAR_TEST_UNSET_NAME"), nullptr);
    }
    EXPECT_STREQ(pKept, L"kept value");
    // This call ends the validity of pKept, so the comparison through pKept has to come first.
    EXPECT_STREQ(_wgetenv(kName), L"changed meanwhile, but not asked for");
}

TEST(WGetEnv, NamesThatCannotBeSetGiveNull) {
    VScopedEnv guard("LUMIVAR_TEST_VARIABLE");
    // The variable is set so that a lookup which merely dropped the bad unit at the end of a name
    // would find "value" and fail the test.
    guard.Set("value");
    EXPECT_EQ(_wgetenv(nullptr), nullptr);
    EXPECT_EQ(_wgetenv(L""), nullptr);
    EXPECT_EQ(_wgetenv(L"LUMIVAR_TEST_VARIABLE=value"), nullptr);
    const std::wstring unpaired = Wide(u"LUMIVAR_TEST_VARIABLE") + Units({0xD800});
    EXPECT_EQ(_wgetenv(unpaired.c_str()), nullptr);
    // 0x10000 fits into Linux's 32-bit wchar_t but is no UTF-16 unit, so the name cannot be
    // converted.
    const std::wstring beyond = Wide(u"LUMIVAR_TEST_VARIABLE") + Units({0x10000});
    EXPECT_EQ(_wgetenv(beyond.c_str()), nullptr);
}

// The name itself has to be turned into UTF-8 before the lookup: Ü is C3 9C and ß is C3 9F.
TEST(WGetEnv, NonAsciiName) {
    VScopedEnv guard(
        "LUMIVAR_GR\xC3\x9C\xC3\x9F"
        "E");
    guard.Set("yes");
    const std::wstring name = Wide(u"LUMIVAR_GRÜßE");
    ASSERT_NE(_wgetenv(name.c_str()), nullptr);
    EXPECT_STREQ(_wgetenv(name.c_str()), L"yes");
}

}  // namespace

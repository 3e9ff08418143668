// Display names in the document's languages, and the language set.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Kelmar.h"
#include "tests/model/CaseName.h"

namespace {

using namespace Kelmar;

// Checks which text a name gives for a language id and how the set of languages chooses its
// default. A lookup tries the asked language, then the default, then a text that serves every
// language, and ends with an empty text. A document supplies the default from its language set,
// while a bare name is told it by the caller. The parameterised cases go through a state inside a
// document; other tests look at names, copies, wide characters and the language set directly.
constexpr unsigned int kEnglish = 1033;
constexpr unsigned int kGerman = 1031;
constexpr unsigned int kFrench = 1036;

struct NameCase {
    const char* what;
    VName name;
    unsigned int languageId;
    std::wstring expected;
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const NameCase& row, std::ostream* pOut) {
    *pOut << row.what;
}

// The document's default language is German throughout.
class NameFallbackTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameFallbackTest, GetNameFallsBackToDefaultThenEveryLanguageThenEmpty) {
    VEcuDoc doc;
    doc.Languages().Add(kEnglish, L"English");
    doc.Languages().Add(kGerman, L"Deutsch");
    // English was added first and would be the default, so German has to be set explicitly; the
    // cases that ask for French rely on it.
    ASSERT_TRUE(doc.Languages().SetDefault(kGerman));
    VStateGroup& group = *doc.AddStateGroup(L"Session", L"Session");
    VState& state = *group.AddState(L"S", GetParam().name);
    EXPECT_EQ(std::wstring(state.GetName(GetParam().languageId)), GetParam().expected);
}

// Asked for French, a name with English and German gives the German text, and one with just
// English gives an empty text, not the English one. An empty English text counts as present, so
// the lookup does not go on to the German X.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameFallbackTest,
    ::testing::Values(
        NameCase{"asked language present",
                 VName(std::map<unsigned int, std::wstring>{{kEnglish, L"Default"}, {kGerman, L"Standard"}}), kEnglish,
                 L"Default"},
        NameCase{"asked language missing, default present",
                 VName(std::map<unsigned int, std::wstring>{{kEnglish, L"Default"}, {kGerman, L"Standard"}}), kFrench,
                 L"Standard"},
        NameCase{"neither asked nor default", VName(std::map<unsigned int, std::wstring>{{kEnglish, L"Default"}}),
                 kFrench, L""},
        NameCase{"every-language text for any id", VName(L"Programming"), kFrench, L"Programming"},
        NameCase{"every-language text for language 0", VName(L"Programming"), 0, L"Programming"},
        NameCase{"an empty per-language text is a text",
                 VName(std::map<unsigned int, std::wstring>{{kEnglish, L""}, {kGerman, L"X"}}), kEnglish, L""},
        NameCase{"no name at all", VName(), kEnglish, L""},
        NameCase{"umlauts kept", VName(std::map<unsigned int, std::wstring>{{kGerman, L"Schl\u00fcssel \u00e4\u00f6"}}),
                 kGerman, L"Schl\u00fcssel \u00e4\u00f6"}),
    NCaseName::VFromWhat());

TEST(NameTest, VNameGetTakesTheDefaultLanguageAsGiven) {
    const VName name(std::map<unsigned int, std::wstring>{{1, L"one"}, {2, L"two"}});
    EXPECT_EQ(name.Get(3, 2), L"two");
    // Neither 3 nor 4 has a text and the name has none for every language, so the result is empty.
    EXPECT_EQ(name.Get(3, 4), L"");
    EXPECT_EQ(name.Get(1, 2), L"one");
}

// A name keeps its texts in one block: the texts of every language must come
// out whole and by ascending id whatever order they came in, and a copy
// must hold texts of its own.
TEST(NameTest, TextsComeOutByAscendingIdAndCopiesKeepTheirOwn) {
    const std::vector<std::pair<unsigned int, std::wstring>> expected = {{kGerman, L"Standard"},
                                                                         {kEnglish, L""},
                                                                         {kFrench, L"D\u00e9faut"}};
    // The input order is 1036, 1031, 1033, while the expected list runs 1031, 1033, 1036.
    auto original = std::make_unique<VName>(VTextsPerLanguage{expected[2], expected[0], expected[1]});
    VName copy(*original);
    // Starts with a text for every language, so the assignment must also drop that kind of text;
    // HasEveryLanguageText checks this below.
    VName assigned(L"before");
    assigned = *original;
    // Destroyed before the copies are read, so a copy that still pointed into the original's
    // storage would be reading freed memory.
    original.reset();
    for (const VName* pName : {&copy, &assigned}) {
        std::vector<std::pair<unsigned int, std::wstring>> texts;
        for (const auto& [language, text] : pName->PerLanguage()) {
            texts.emplace_back(language, std::wstring(text));
            // A terminator right after the text lets data() serve as a C string, which the length
            // alone would not.
            EXPECT_EQ(text.data()[text.size()], L'\0');
        }
        EXPECT_EQ(texts, expected);
        EXPECT_FALSE(pName->HasEveryLanguageText());
        EXPECT_EQ(pName->Get(kFrench, kGerman), L"D\u00e9faut");
        EXPECT_EQ(pName->Get(0, kGerman), L"Standard");
    }
}

TEST(NameTest, EveryElementKindAnswersGetName) {
    VEcuDoc doc;
    doc.Languages().Add(kEnglish, L"English");
    VProtocolService& protocol = *doc.AddProtocolService(L"P", {0x10});
    VVariant& variant = *doc.AddVariant(L"V", L"Variant");
    VDiagClassTemplate& diagClass = *variant.AddDiagClass(L"C", L"Class");
    VDiagInstance& instance = *diagClass.AddInstance(L"I", L"Instance");
    VService& service = *instance.AddService(L"S", L"Service", protocol);
    EXPECT_STREQ(variant.GetName(kEnglish), L"Variant");
    EXPECT_STREQ(diagClass.GetName(kEnglish), L"Class");
    EXPECT_STREQ(instance.GetName(kEnglish), L"Instance");
    EXPECT_STREQ(service.GetName(kEnglish), L"Service");
}

TEST(NameTest, ADocumentWithoutLanguagesFallsBackToLanguageZero) {
    VEcuDoc doc;
    EXPECT_EQ(doc.Languages().GetDefault().Id(), 0u);
    // GetName finds no text for 1033, falls back to the default id 0 and so reaches the text
    // stored under 0.
    VStateGroup& group = *doc.AddStateGroup(L"G", VName(std::map<unsigned int, std::wstring>{{0, L"zero"}}));
    EXPECT_STREQ(group.GetName(kEnglish), L"zero");
}

// Code points beyond the Basic Multilingual Plane must be surrogate pairs even
// where wchar_t has 32 bits, in names and in identifiers.
TEST(NameTest, TextBeyondTheBasicPlaneIsHeldAsSurrogatePairs) {
    const std::wstring pair = {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    VEcuDoc doc;
    // Where wchar_t has 32 bits the literal holds one unit for U+1F600, so the model has to split
    // it; with 16 bits it is a pair already.
    VStateGroup& group = *doc.AddStateGroup(L"G\U0001F600", L"a\U0001F600");
    VState& state = *group.AddState(L"S", std::map<unsigned int, std::wstring>{{0, L"\U0001F600"}});
    EXPECT_EQ(std::wstring(group.GetName(0)), L"a" + pair);
    EXPECT_EQ(group.Id(), L"G" + pair);
    EXPECT_EQ(std::wstring(state.GetName(0)), pair);
    EXPECT_EQ(doc.FindStateGroup(L"G" + pair), &group);
    for (const std::wstring* pText : {&group.Id(), &group.Name().EveryLanguageText().value()}) {
        for (wchar_t unit : *pText) {
            EXPECT_LE(static_cast<unsigned long>(unit), 0xFFFFul);
        }
    }
}

TEST(LanguageSetTest, FirstAddedIsDefaultUntilSetDefault) {
    VLanguageSet languages;
    ASSERT_NE(languages.Add(kEnglish, L"English"), nullptr);
    ASSERT_NE(languages.Add(kGerman, L"Deutsch"), nullptr);
    EXPECT_EQ(languages.GetDefault().Id(), kEnglish);
    EXPECT_TRUE(languages.SetDefault(kGerman));
    EXPECT_EQ(languages.GetDefault().Id(), kGerman);
    // An id that is not in the set is refused and leaves the earlier default in place.
    EXPECT_FALSE(languages.SetDefault(kFrench));
    EXPECT_EQ(languages.GetDefault().Id(), kGerman);
}

TEST(LanguageSetTest, DuplicateIdIsRefusedAndTheFirstKept) {
    VLanguageSet languages;
    // The pointer is kept to show that the refused second Add neither replaced nor renamed the
    // first language.
    VLanguage* pEnglish = languages.Add(kEnglish, L"English");
    EXPECT_EQ(languages.Add(kEnglish, L"Other"), nullptr);
    ASSERT_EQ(languages.All().size(), 1u);
    EXPECT_EQ(languages.Find(kEnglish), pEnglish);
    EXPECT_EQ(pEnglish->Name(), L"English");
    EXPECT_EQ(languages.Find(kGerman), nullptr);
}

}  // namespace

// States of a group that share a display name in one of the languages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/Kelmar.h"
#include "model/StateNameClashes.h"

namespace {

using namespace Kelmar;

constexpr unsigned int kGerman = 1031;
constexpr unsigned int kEnglish = 1033;

VName Texts(const wchar_t* german, const wchar_t* english) {
    return VName(std::map<unsigned int, std::wstring>{{kGerman, german}, {kEnglish, english}});
}

// The clashes as "language:name=id,id" lines, in the order found.
std::vector<std::wstring> Describe(const std::vector<VStateNameClash>& clashes) {
    std::vector<std::wstring> lines;
    for (const VStateNameClash& clash : clashes) {
        std::wstring line = std::to_wstring(clash.mLanguageId) + L":" + clash.mName + L"=";
        for (const VState* pState : clash.mStates) {
            line += (line.back() == L'=' ? L"" : L",") + pState->Id();
        }
        lines.push_back(line);
    }
    return lines;
}

class StateNameClashesTest : public ::testing::Test {
protected:
    StateNameClashesTest() {
        // English is added last but has the larger id: the order is by id.
        mDoc.Languages().Add(kEnglish, L"English");
        mDoc.Languages().Add(kGerman, L"Deutsch");
        mDoc.Languages().SetDefault(kGerman);
    }

    VEcuDoc mDoc;
    VStateGroup& mGroup = *mDoc.AddStateGroup(L"Security", L"Security");
};

TEST_F(StateNameClashesTest, DistinctNamesInEveryLanguageGiveNone) {
    mGroup.AddState(L"L", Texts(L"Gesperrt", L"Locked"));
    mGroup.AddState(L"U", Texts(L"Offen", L"Unlocked"));
    EXPECT_TRUE(FindStateNameClashes(mGroup, mDoc.Languages()).empty());
}

TEST_F(StateNameClashesTest, ClashesByLanguageIdThenFirstStatePosition) {
    mGroup.AddState(L"A", Texts(L"Gesperrt", L"Locked"));
    mGroup.AddState(L"B", Texts(L"Offen", L"Open"));
    mGroup.AddState(L"C", Texts(L"Offen", L"Unlocked"));
    mGroup.AddState(L"D", Texts(L"Gesperrt", L"Blocked"));
    mGroup.AddState(L"E", Texts(L"Gesperrt", L"Open"));
    mGroup.AddState(L"F", Texts(L"Anders", L"Blocked"));
    // German: "Offen" is complete before "Gesperrt" gets its second state,
    // yet "Gesperrt" comes first by its first state.
    const std::vector<std::wstring> expected = {L"1031:Gesperrt=A,D,E", L"1031:Offen=B,C", L"1033:Open=B,E",
                                                L"1033:Blocked=D,F"};
    EXPECT_EQ(Describe(FindStateNameClashes(mGroup, mDoc.Languages())), expected);
}

TEST_F(StateNameClashesTest, NamesAreComparedAsGetNameGivesThem) {
    // No English text: GetName(English) falls back to the default, German.
    mGroup.AddState(L"A", VName(std::map<unsigned int, std::wstring>{{kGerman, L"Gesperrt"}}));
    mGroup.AddState(L"B", Texts(L"Frei", L"Gesperrt"));
    // One text for every language clashes in each; an empty name is a name.
    mGroup.AddState(L"C", VName(L"Same"));
    mGroup.AddState(L"D", Texts(L"Same", L"Same"));
    mGroup.AddState(L"E", Texts(L"", L""));
    mGroup.AddState(L"F", VName(L""));
    // Texts differing only in case or trailing blanks do not clash.
    mGroup.AddState(L"G", Texts(L"frei", L"Frei "));
    const std::vector<std::wstring> expected = {L"1031:Same=C,D", L"1031:=E,F", L"1033:Gesperrt=A,B", L"1033:Same=C,D",
                                                L"1033:=E,F"};
    EXPECT_EQ(Describe(FindStateNameClashes(mGroup, mDoc.Languages())), expected);
}

TEST_F(StateNameClashesTest, NamesHandedOutInOneBufferAreCopied) {
    mDoc.SetReusedNameBuffer(true);
    mGroup.AddState(L"A", Texts(L"Gesperrt", L"Locked"));
    mGroup.AddState(L"B", Texts(L"Offen", L"Open"));
    mGroup.AddState(L"C", Texts(L"Gesperrt", L"Closed"));
    const std::vector<std::wstring> expected = {L"1031:Gesperrt=A,C"};
    EXPECT_EQ(Describe(FindStateNameClashes(mGroup, mDoc.Languages())), expected);
}

TEST(StateNameClashesWithoutLanguagesTest, TheDefaultLanguageZeroStands) {
    VEcuDoc doc;
    VStateGroup& group = *doc.AddStateGroup(L"Session", L"Session");
    group.AddState(L"A", VName(L"Default"));
    group.AddState(L"B", VName(L"Default"));
    const std::vector<std::wstring> expected = {L"0:Default=A,B"};
    EXPECT_EQ(Describe(FindStateNameClashes(group, doc.Languages())), expected);
    VStateGroup& empty = *doc.AddStateGroup(L"Empty", L"Empty");
    EXPECT_TRUE(FindStateNameClashes(empty, doc.Languages()).empty());
}

}  // namespace

// Palette colours handed out per service key.
#include <gtest/gtest.h>

#include <string>

#include "tests/visualizer/WalkFixture.h"

namespace {

// Checks how the visualizer gives each service key a colour from a palette, both by calling
// GetServiceColor directly and by walking whole documents. Each test builds its own fixture, so
// the counter starts at 1 every time. With colouring on, an unknown key draws the entry the
// counter stands for and moves the counter on, while a key with a kept entry gets that entry back.
// Since a draw moves the counter, the order of the calls in a test is part of what it checks.
std::wstring Key(int number) {
    return L"Class.Instance.Service" + std::to_wstring(number);
}

struct VColorFixture : VWalkFixture {
    // Has to stay above lumivar: members are initialised in the order of their declaration, and
    // For needs the finished group.
    Kelmar::VStateGroup& group = doc.AddGroup(L"G", {L"A"});
    VLumivarImpl& lumivar = For(group);
};

TEST(ServiceColors, OffMeansBlackAndNoAssignment) {
    VColorFixture fixture;
    for (int key = 0; key < 3; ++key) {
        EXPECT_EQ(fixture.lumivar.GetServiceColor(Key(key).c_str()), L"black");
    }
    EXPECT_TRUE(fixture.lumivar.mServiceColors.empty());
    // Still the starting value, so the first key asked for once colouring is on gets entry 1.
    EXPECT_EQ(fixture.lumivar.mColorCounter, 1u);
}

TEST(ServiceColors, SequenceOverManyServices) {
    VColorFixture fixture;
    VLumivarImpl& lumivar = fixture.lumivar;
    lumivar.SetServiceColoring(true);
    const std::vector<std::wstring>& palette = lumivar.mPalette;

    // Services 1 to 18 take palette entries 1 to 18, for good.
    for (int key = 1; key <= 18; ++key) {
        EXPECT_EQ(lumivar.GetServiceColor(Key(key).c_str()), palette[static_cast<std::size_t>(key)]) << key;
        // Asking twice tells a kept colour from a fresh draw: if this call drew again, key 2 would
        // find the counter at 3 instead of 2.
        EXPECT_EQ(lumivar.GetServiceColor(Key(key).c_str()), palette[static_cast<std::size_t>(key)]) << key;
    }
    // The 19th draws index 0: "blue4" once, without keeping it, then keeps
    // the next number's entry.
    EXPECT_EQ(lumivar.GetServiceColor(Key(19).c_str()), L"blue4");
    EXPECT_EQ(lumivar.GetServiceColor(Key(19).c_str()), L"brown3");
    EXPECT_EQ(lumivar.GetServiceColor(Key(19).c_str()), L"brown3");
    EXPECT_EQ(lumivar.GetServiceColor(Key(20).c_str()), L"darkolivegreen4");
    // Keys 1 to 18 take the counter from 1 to 19, key 19 draws twice (19 gives entry 0, 20 gives
    // entry 1), and key 20 draws 21, which gives entry 2.
    EXPECT_EQ(lumivar.mColorCounter, 22u);

    // The counter reaches 38 at the 37th service: the same again.
    for (int key = 21; key <= 36; ++key) {
        // Called only to move the counter: sixteen new keys with one draw each take it from 22 to
        // 38.
        lumivar.GetServiceColor(Key(key).c_str());
    }
    EXPECT_EQ(lumivar.mColorCounter, 38u);
    EXPECT_EQ(lumivar.GetServiceColor(Key(37).c_str()), L"blue4");
    EXPECT_EQ(lumivar.GetServiceColor(Key(37).c_str()), L"brown3");
    // Earlier services kept theirs.
    EXPECT_EQ(lumivar.GetServiceColor(Key(1).c_str()), L"brown3");
    EXPECT_EQ(lumivar.GetServiceColor(Key(18).c_str()), L"violetred4");
}

TEST(ServiceColors, KeysAreExactAndSurviveSwitchingOffAndOn) {
    VColorFixture fixture;
    VLumivarImpl& lumivar = fixture.lumivar;
    lumivar.SetServiceColoring(true);
    EXPECT_EQ(lumivar.GetServiceColor(L"C.I.Start"), L"brown3");
    EXPECT_EQ(lumivar.GetServiceColor(L"C.I.start"), L"darkolivegreen4");
    lumivar.SetServiceColoring(false);
    EXPECT_EQ(lumivar.GetServiceColor(L"C.I.Start"), L"black");
    lumivar.SetServiceColoring(true);
    EXPECT_EQ(lumivar.GetServiceColor(L"C.I.Start"), L"brown3");
    // Two draws in all: neither the lookup while colouring was off nor the one after it moved the
    // counter.
    EXPECT_EQ(lumivar.mColorCounter, 3u);
}

TEST(ServiceColors, ColorsLastAcrossWalks) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A", L"B"});
    Kelmar::VService& first = fixture.doc.AddService(fixture.doc.AddInstance(L"One"), L"S", group, {{L"A", L"B"}});
    fixture.doc.AddService(fixture.doc.AddInstance(L"Two"), L"S", group, {{L"B", L"A"}});
    VLumivarImpl& lumivar = fixture.For(group);
    lumivar.SetServiceColoring(true);
    fixture.Walk();
    // A copy, because Walk clears mEdges and a reference would compare the string with itself.
    const std::wstring firstWalk = lumivar.mEdges;
    lumivar.SetServiceColoring(false);
    fixture.Walk();
    lumivar.SetServiceColoring(true);
    fixture.Walk();
    EXPECT_EQ(lumivar.mEdges, firstWalk);
    EXPECT_EQ(lumivar.mServiceColors.at(first.GetNamePaths()), 1u);
    EXPECT_NE(firstWalk.find(L"color = darkolivegreen4 fontcolor = darkolivegreen4"), std::wstring::npos);
}

// Each edge asks for its line colour and then its label colour: the service
// that draws palette entry 0 (the 19th) has it on the line of its first edge
// only, and the next entry everywhere else.
TEST(ServiceColors, EachEdgeAsksForLineAndLabelColor) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A", L"B"});
    for (int number = 1; number <= 19; ++number) {
        fixture.doc.AddService(fixture.doc.AddInstance(L"I" + std::to_wstring(number)), L"S", group,
                               {{L"A", L"B"}, {L"B", L"A"}});
    }
    VLumivarImpl& lumivar = fixture.For(group);
    lumivar.SetServiceColoring(true);
    fixture.Walk();
    const std::wstring& edges = lumivar.mEdges;
    const std::size_t last = edges.find(L"color = blue4 fontcolor = brown3");
    ASSERT_NE(last, std::wstring::npos) << edges;
    EXPECT_NE(edges.rfind(L"color = violetred4 fontcolor = violetred4", last), std::wstring::npos);
    // Searched from the 19th service's first edge onwards, because the first service also has
    // brown3 for line and label and would match earlier in the text.
    EXPECT_NE(edges.find(L"color = brown3 fontcolor = brown3", last), std::wstring::npos);
    // Eighteen services draw once and the last one twice: 1 + 18 + 2 = 21, although 38 edges ask
    // for 76 colours.
    EXPECT_EQ(lumivar.mColorCounter, 21u);
}

}  // namespace

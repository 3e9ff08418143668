// Edge statements: one per state change a service of an activated instance
// causes in the drawn group, labelled and coloured.
#include <gtest/gtest.h>

#include "tests/visualizer/WalkFixture.h"

namespace {

std::wstring Edge(const std::wstring& from, const std::wstring& to, const std::wstring& label,
                  const std::wstring& colorPart) {
    return L"\n\"" + from + L"\" -> \"" + to + L"\" [arrowhead=normal label=\"" + label + L"\" " + colorPart +
           L" fontsize =\"8\"]";
}
std::wstring Color(const std::wstring& color, const std::wstring& fontColor) {
    return L"color = " + color + L" fontcolor = " + fontColor;
}
const std::wstring kGray = L"fontcolor = \"gray\" color = \"gray\"";
const std::wstring kBlack = Color(L"black", L"black");

// Session states with two services: Start (instance "Ext", static value 3)
// leads Default -> Extended and Extended -> Extended; Reset (instance
// "Reset", no static value) leads Extended -> Default.
struct VSessionFixture : VWalkFixture {
    Kelmar::VStateGroup& session = doc.AddGroup(L"Session", {L"Default", L"Extended"});
    Kelmar::VDiagInstance& ext = doc.AddInstance(L"Ext", true, 3u);
    Kelmar::VService& start =
        doc.AddService(ext, L"Start", session, {{L"Default", L"Extended"}, {L"Extended", L"Extended"}});
    Kelmar::VDiagInstance& resetInstance = doc.AddInstance(L"Reset");
    Kelmar::VService& reset = doc.AddService(resetInstance, L"Reset", session, {{L"Extended", L"Default"}});
    VLumivarImpl& lumivar = For(session);
};

TEST(Edges, RequestTextLabelsAndSelfTransitions) {
    VSessionFixture fixture;
    fixture.Walk();
    EXPECT_EQ(fixture.lumivar.mEdges, Edge(L"Default", L"Extended", L"10 03", kBlack) +
                                          Edge(L"Extended", L"Extended", L"10 03", kBlack) +
                                          Edge(L"Extended", L"Default", L"10", kBlack));
    EXPECT_EQ(Kelmar::VOpGenerateServiceAbstractVisitor::LiveCount(), 0);
}

// The model may hand out every name in one buffer that the next GetName call
// overwrites; the source's name must be taken before the target's is asked
// for. Names of different lengths, so that a kept view would also read
// released memory.
TEST(Edges, NamesFromAReusedBufferAreTakenBeforeTheNextCall) {
    VSessionFixture fixture;
    fixture.doc.doc->SetReusedNameBuffer(true);
    fixture.Walk();
    EXPECT_EQ(fixture.lumivar.mEdges, Edge(L"Default", L"Extended", L"10 03", kBlack) +
                                          Edge(L"Extended", L"Extended", L"10 03", kBlack) +
                                          Edge(L"Extended", L"Default", L"10", kBlack));
    EXPECT_EQ(fixture.lumivar.mNodes.find(L"\"Default\""), 0u);
}

// The layout tool takes an ID beginning with '%' for an anonymous node of its
// own; such names are written with the '%' escaped, in edges as in nodes.
TEST(Edges, LeadingPercentOfANameIsEscaped) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"%Load", L"50%"});
    fixture.doc.AddService(fixture.doc.AddInstance(L"I"), L"S", group, {{L"%Load", L"50%"}, {L"50%", L"%Load"}});
    fixture.For(group);
    fixture.Walk();
    EXPECT_EQ(fixture.impl->mEdges, Edge(L"\\%Load", L"50%", L"10", kBlack) + Edge(L"50%", L"\\%Load", L"10", kBlack));
    EXPECT_EQ(fixture.impl->mNodes,
              L"\"\\%Load\" [fontcolor = \"black\" color = \"black\" style =\"bold\"]"
              L"\"50%\" [fontcolor = \"black\" color = \"black\" ]");
}

TEST(Edges, InactiveInstanceContributesNothing) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& session = fixture.doc.AddGroup(L"Session", {L"Default", L"Extended"});
    Kelmar::VStateGroup& other = fixture.doc.AddGroup(L"Other", {L"X"});
    Kelmar::VService& off =
        fixture.doc.AddService(fixture.doc.AddInstance(L"Off", false), L"S", session, {{L"Default", L"Extended"}});
    VLumivarImpl& lumivar = fixture.For(session);
    lumivar.mServiceColoring = true;
    // A state manager of another group would replace the drawn group for
    // every activated service; an inactive one leaves it alone.
    lumivar.mpStateManager = &off.Transitions().StateManager(other);
    fixture.Walk();
    EXPECT_TRUE(lumivar.mEdges.empty());
    EXPECT_TRUE(lumivar.mServiceColors.empty());
    EXPECT_EQ(lumivar.mColorCounter, 1u);
    EXPECT_EQ(lumivar.mpStateGroup, &session);
}

TEST(Edges, MissingTargetsAndEmptyNamesDrawNothing) {
    VWalkFixture fixture;
    Kelmar::VStateGroup* pGroup = fixture.doc.doc->AddStateGroup(L"G", Kelmar::VName(L"G"));
    const std::map<unsigned int, std::wstring> emptyName{{NSampleDocs::kEnglish, L""}};
    Kelmar::VState* pNamed = pGroup->AddState(L"Named", Kelmar::VName(L"Named"));
    Kelmar::VState* pBlank = pGroup->AddState(L"Blank", Kelmar::VName(emptyName));
    Kelmar::VState* pLonely = pGroup->AddState(L"Lonely", Kelmar::VName(L"Lonely"));
    Kelmar::VService& service = fixture.doc.AddService(fixture.doc.AddInstance(L"I"), L"S", *pGroup, {});
    Kelmar::VStateManager& manager = service.Transitions().StateManager(*pGroup);
    manager.AddTransition(*pNamed, *pBlank);  // target without a name
    manager.AddTransition(*pBlank, *pNamed);  // source without a name
    (void)pLonely;                            // no transition at all
    fixture.For(*pGroup);
    fixture.Walk();
    EXPECT_TRUE(fixture.impl->mEdges.empty());
}

// Generators made and Generate calls during one walk.
std::pair<long, long> GeneratorUse(VWalkFixture& fixture) {
    using Kelmar::VOpGenerateServiceAbstractVisitor;
    const long made = VOpGenerateServiceAbstractVisitor::MadeCount();
    const long generated = VOpGenerateServiceAbstractVisitor::GenerateCount();
    fixture.Walk();
    return {VOpGenerateServiceAbstractVisitor::MadeCount() - made,
            VOpGenerateServiceAbstractVisitor::GenerateCount() - generated};
}

TEST(Edges, OneGeneratorPerActivatedServiceEvenForQualifiedLabels) {
    VSessionFixture fixture;
    fixture.doc.AddService(fixture.doc.AddInstance(L"Off", false), L"Off", fixture.session, {});
    EXPECT_EQ(GeneratorUse(fixture), std::make_pair(2L, 2L));
    fixture.lumivar.mQualifiedLabels = true;
    EXPECT_EQ(GeneratorUse(fixture), std::make_pair(2L, 2L));
    EXPECT_EQ(Kelmar::VOpGenerateServiceAbstractVisitor::LiveCount(), 0);
}

TEST(Edges, GroupWithoutStatesStillReleasesTheGenerator) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& empty = fixture.doc.AddGroup(L"Empty", {});
    fixture.doc.AddService(fixture.doc.AddInstance(L"I", true, 1u), L"S", empty, {});
    fixture.For(empty);
    EXPECT_EQ(GeneratorUse(fixture), std::make_pair(1L, 1L));
    EXPECT_TRUE(fixture.impl->mEdges.empty());
    EXPECT_TRUE(fixture.impl->mNodes.empty());
    EXPECT_EQ(Kelmar::VOpGenerateServiceAbstractVisitor::LiveCount(), 0);
}

TEST(Edges, HighlightedServiceGraysTheOthers) {
    struct VCase {
        bool coloring;
        std::wstring startColors;
    };
    for (const VCase& c : {VCase{false, kBlack}, VCase{true, Color(L"brown3", L"brown3")}}) {
        SCOPED_TRACE(c.coloring ? "colouring on" : "colouring off");
        VSessionFixture fixture;
        fixture.lumivar.mServiceColoring = c.coloring;
        fixture.lumivar.mpSelectedService = &fixture.start;
        fixture.Walk();
        EXPECT_EQ(fixture.lumivar.mEdges, Edge(L"Default", L"Extended", L"10 03", c.startColors) +
                                              Edge(L"Extended", L"Extended", L"10 03", c.startColors) +
                                              Edge(L"Extended", L"Default", L"10", kGray));
        // The grayed service took no colour.
        EXPECT_EQ(fixture.lumivar.mServiceColors.count(fixture.reset.GetNamePaths()), 0u);
    }
}

TEST(Edges, EveryServiceIsColoredWithoutHighlight) {
    VSessionFixture fixture;
    fixture.lumivar.mServiceColoring = true;
    fixture.Walk();
    const std::wstring startColor = Color(L"brown3", L"brown3");
    EXPECT_EQ(fixture.lumivar.mEdges,
              Edge(L"Default", L"Extended", L"10 03", startColor) +
                  Edge(L"Extended", L"Extended", L"10 03", startColor) +
                  Edge(L"Extended", L"Default", L"10", Color(L"darkolivegreen4", L"darkolivegreen4")));
    EXPECT_EQ(fixture.lumivar.mColorCounter, 3u);
}

TEST(Edges, QualifiedLabelsNameClassInstanceAndService) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& session = fixture.doc.AddGroup(L"Session", {L"Default", L"Extended"});
    Kelmar::VDiagInstance* pInstance =
        fixture.doc.pClass->AddInstance(L"Ext", Kelmar::VName(L"Ext \"quick\""), true, 3u);
    Kelmar::VService* pService = pInstance->AddService(L"Start", Kelmar::VName(L"Start\\now"), *fixture.doc.pProtocol);
    pService->Transitions().StateManager(session).AddTransition(fixture.doc.State(session, L"Default"),
                                                                fixture.doc.State(session, L"Extended"));
    VLumivarImpl& lumivar = fixture.For(session);
    lumivar.mQualifiedLabels = true;
    fixture.Walk();
    EXPECT_EQ(lumivar.mEdges, Edge(L"Default", L"Extended", L"Sessions:\\nExt \\\"quick\\\":\\nStart\\\\now", kBlack));
    EXPECT_EQ(Kelmar::VOpGenerateServiceAbstractVisitor::LiveCount(), 0);
}

TEST(Edges, EscapedNamesAndRequestText) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"a\"b", L"c\\"});
    fixture.doc.AddService(fixture.doc.AddInstance(L"I"), L"S", group, {{L"a\"b", L"c\\"}});
    fixture.For(group);
    fixture.Walk();
    EXPECT_EQ(fixture.impl->mEdges, Edge(L"a\\\"b", L"c\\\\", L"10", kBlack));
}

TEST(Edges, StateManagerReplacesTheDrawnGroupForThisAndLaterWalks) {
    VSessionFixture fixture;
    Kelmar::VStateGroup& security = fixture.doc.AddGroup(L"Security", {L"Locked", L"Unlocked"});
    Kelmar::VService& unlock =
        fixture.doc.AddService(fixture.doc.AddInstance(L"Unlock"), L"Unlock", security, {{L"Locked", L"Unlocked"}});
    fixture.lumivar.mpStateManager = &unlock.Transitions().StateManager(security);
    fixture.Walk();
    EXPECT_EQ(fixture.lumivar.mpStateGroup, &security);
    // Every service is evaluated in the replacing group through its own
    // transitions; only Unlock has any there.
    EXPECT_EQ(fixture.lumivar.mEdges, Edge(L"Locked", L"Unlocked", L"10", kBlack));
    EXPECT_EQ(fixture.lumivar.mNodes.find(L"\"Default\""), std::wstring::npos);
    EXPECT_NE(fixture.lumivar.mNodes.find(L"\"Locked\""), std::wstring::npos);

    fixture.lumivar.mpStateManager = nullptr;
    fixture.Walk();
    EXPECT_EQ(fixture.lumivar.mpStateGroup, &security);
    EXPECT_NE(fixture.lumivar.mNodes.find(L"\"Unlocked\""), std::wstring::npos);
}

TEST(Edges, HighlightedServiceIsEvaluatedThroughTheGivenManager) {
    VSessionFixture fixture;
    // Reset's manager handed over as the highlighted Start's: Start is drawn
    // with Reset's transitions, Reset with its own but gray.
    fixture.lumivar.mpStateManager = &fixture.reset.Transitions().StateManager(fixture.session);
    fixture.lumivar.mpSelectedService = &fixture.start;
    fixture.Walk();
    EXPECT_EQ(fixture.lumivar.mEdges,
              Edge(L"Extended", L"Default", L"10 03", kBlack) + Edge(L"Extended", L"Default", L"10", kGray));
}

}  // namespace

// Node statements: one per state of the drawn group, of the drawn variant only.
#include <gtest/gtest.h>

#include "tests/support/Text.h"
#include "tests/visualizer/WalkFixture.h"

namespace {

// Walks small documents and compares the node statements the visualizer collects, as whole
// strings, so that a change of spacing or order shows up too; edges are only searched for. The
// expected text is put together from an opening made by Black or Gray, then kBold for the first
// state, then the closing bracket. In each test For has to come before Walk, since For creates the
// visualizer that Walk uses, and settings such as the language or the state manager go in between.
// Walk empties the collected text first, which lets a test walk the same visualizer again with
// other settings.
const std::wstring kBold = L"style =\"bold\"";
// Gives only the beginning of a statement, up to the blank after the colours, so the caller has to
// add the rest and the closing bracket. The name goes in unescaped, which is why the row with
// quotes and backslashes spells its text out in full.
std::wstring Black(const std::wstring& name) {
    return L"\"" + name + L"\" [fontcolor = \"black\" color = \"black\" ";
}
std::wstring Gray(const std::wstring& name) {
    return L"\"" + name + L"\" [fontcolor = \"gray\" color = \"gray\" ";
}

// One row of the parameterised test. The title also becomes part of the test's name, so it has to
// be unique and made of characters GoogleTest accepts there, which rules out blanks.
struct VNodeCase {
    const char* title;
    std::vector<std::wstring> states;
    std::wstring expected;
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const VNodeCase& row, std::ostream* pOut) {
    *pOut << row.title;
}

class NodeStatements : public ::testing::TestWithParam<VNodeCase> {};

TEST_P(NodeStatements, AreWrittenByteForByte) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", GetParam().states);
    // The returned reference is not needed, but the call is: without it Walk would go through a
    // null impl.
    fixture.For(group);
    fixture.Walk();
    EXPECT_EQ(fixture.impl->mNodes, GetParam().expected);
    // The group has states but the document has no service, so there is nothing an edge could come
    // from.
    EXPECT_TRUE(fixture.impl->mEdges.empty());
}

// Statements follow each other without a separator: for A, B and C the closing bracket of one is
// directly followed by the opening quote of the next, and the bold style appears in the first
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeStatements,
    ::testing::Values(VNodeCase{"NoStates", {}, L""},
                      VNodeCase{"OneStateIsBold", {L"Only"}, Black(L"Only") + kBold + L"]"},
                      VNodeCase{"OnlyTheFirstIsBold",
                                {L"A", L"B", L"C"},
                                Black(L"A") + kBold + L"]" + Black(L"B") + L"]" + Black(L"C") + L"]"},
                      VNodeCase{"QuoteAndBackslashAreEscaped",
                                {L"Say \"hi\"", L"C:\\dir\\"},
                                L"\"Say \\\"hi\\\"\" [fontcolor = \"black\" color = \"black\" style =\"bold\"]"
                                L"\"C:\\\\dir\\\\\" [fontcolor = \"black\" color = \"black\" ]"},
                      VNodeCase{"LineBreakStaysAsItIs", {L"two\nlines"}, Black(L"two\nlines") + kBold + L"]"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(NodeStatements, EmptyNameIsStillWritten) {
    VWalkFixture fixture;
    Kelmar::VStateGroup* pGroup = fixture.doc.doc->AddStateGroup(L"G", Kelmar::VName(L"G"));
    // Built by hand instead of through AddGroup to give the state an empty English name beside a
    // non-empty ID. The expected text starts with a pair of empty quotes, so the ID does not step
    // in for the missing name.
    pGroup->AddState(L"Unnamed", Kelmar::VName(std::map<unsigned int, std::wstring>{{NSampleDocs::kEnglish, L""}}));
    pGroup->AddState(L"Named", Kelmar::VName(L"Named"));
    fixture.For(*pGroup);
    fixture.Walk();
    EXPECT_EQ(fixture.impl->mNodes, Black(L"") + kBold + L"]" + Black(L"Named") + L"]");
}

TEST(NodeStatements, StateManagerGraysStatesWhereItsServiceMayNotRun) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A", L"B"});
    Kelmar::VDiagInstance& instance = fixture.doc.AddInstance(L"I");
    Kelmar::VService& service = fixture.doc.AddService(instance, L"S", group, {});
    Kelmar::VStateManager& manager = service.Transitions().StateManager(group);
    // Only A is a precondition, so the service may not run in B and B is the state expected in
    // gray. The service has no transitions, which leaves the precondition as the only thing that
    // can make the difference.
    manager.AddPrecondition(fixture.doc.State(group, L"A"));

    VLumivarImpl& impl = fixture.For(group);
    impl.mpStateManager = &manager;
    fixture.Walk();
    EXPECT_EQ(impl.mNodes,
              L"\"A\" [fontcolor = \"black\" color = \"black\" style =\"bold\"]"
              L"\"B\" [fontcolor = \"gray\" color = \"gray\" ]");

    // The same model without a state manager: nothing is gray.
    impl.mpStateManager = nullptr;
    // Reuses the visualizer of the first walk, so this also shows that no gray is left over once
    // the pointer is null.
    fixture.Walk();
    EXPECT_EQ(impl.mNodes, Black(L"A") + kBold + L"]" + Black(L"B") + L"]");
}

TEST(NodeStatements, FirstStateIsBoldEvenWhenGray) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A", L"B"});
    Kelmar::VService& service = fixture.doc.AddService(fixture.doc.AddInstance(L"I"), L"S", group, {});
    Kelmar::VStateManager& manager = service.Transitions().StateManager(group);
    // The reverse of the test above: now the first state is the one outside the preconditions.
    // Gray and bold have to appear together, since the colour depends on the precondition and the
    // style on the position.
    manager.AddPrecondition(fixture.doc.State(group, L"B"));
    VLumivarImpl& impl = fixture.For(group);
    impl.mpStateManager = &manager;
    fixture.Walk();
    EXPECT_EQ(impl.mNodes, Gray(L"A") + kBold + L"]" + Black(L"B") + L"]");
}

TEST(NodeStatements, NamesComeInTheRenderingLanguage) {
    VWalkFixture fixture;
    Kelmar::VStateGroup* pGroup = fixture.doc.doc->AddStateGroup(L"G", Kelmar::VName(L"G"));
    pGroup->AddState(L"Default",
                     Kelmar::VName(std::map<unsigned int, std::wstring>{{NSampleDocs::kEnglish, L"Default"},
                                                                        {NSampleDocs::kGerman, L"Standard"}}));
    VLumivarImpl& impl = fixture.For(*pGroup);
    // Has to come after For, which sets the language to English when it creates the visualizer.
    impl.mLanguageId = NSampleDocs::kGerman;
    fixture.Walk();
    EXPECT_EQ(impl.mNodes, Black(L"Standard") + kBold + L"]");
}

TEST(Traversal, OnlyTheDrawnVariantIsDescended) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A", L"B"});
    Kelmar::VDiagInstance& drawnInstance = fixture.doc.AddInstance(L"Drawn");
    fixture.doc.AddService(drawnInstance, L"S", group, {{L"A", L"B"}});

    // Two more variants, with edges of their own.
    for (const wchar_t* pId : {L"Before", L"After"}) {
        Kelmar::VVariant* pOther = fixture.doc.doc->AddVariant(pId, Kelmar::VName(pId));
        Kelmar::VDiagInstance* pInstance =
            pOther->AddDiagClass(L"C", Kelmar::VName(L"C"))->AddInstance(L"Other", Kelmar::VName(L"Other"));
        Kelmar::VService* pService = pInstance->AddService(L"T", Kelmar::VName(L"T"), *fixture.doc.pProtocol);
        // Runs from B to A, against the drawn variant's edge from A to B, so the direction alone
        // tells which variant an edge came from. The states are the same group's, so the nodes
        // could not tell the variants apart.
        pService->Transitions().StateManager(group).AddTransition(fixture.doc.State(group, L"B"),
                                                                  fixture.doc.State(group, L"A"));
    }

    VLumivarImpl& impl = fixture.For(group);
    fixture.Walk();
    // The walk leaves the last instance it took up in this pointer; descending into a variant
    // visited after the drawn one would have replaced it.
    EXPECT_EQ(impl.mpDiagInstance, &drawnInstance);
    EXPECT_NE(impl.mEdges.find(L"\"A\" -> \"B\""), std::wstring::npos);
    EXPECT_EQ(impl.mEdges.find(L"\"B\" -> \"A\""), std::wstring::npos);
    // One set of nodes, not one per variant.
    EXPECT_EQ(impl.mNodes, Black(L"A") + kBold + L"]" + Black(L"B") + L"]");
}

// A later state with an earlier state's name becomes a node of its own under
// an ID no state has as its name, labelled with the name; edges use the IDs.
// In a language without shared names the statements are the plain ones.
TEST(NodeStatements, StatesThatShareANameGetIdsOfTheirOwn) {
    VWalkFixture fixture;
    fixture.doc.doc->SetReusedNameBuffer(true);
    Kelmar::VStateGroup* pGroup = fixture.doc.doc->AddStateGroup(L"G", Kelmar::VName(L"G"));
    // The English names are the ones that clash; the German ones all differ, so one group serves
    // for both halves of the test.
    const auto name = [](const wchar_t* english, const wchar_t* german) {
        return Kelmar::VName(
            std::map<unsigned int, std::wstring>{{NSampleDocs::kEnglish, english}, {NSampleDocs::kGerman, german}});
    };
    pGroup->AddState(L"A", name(L"Locked", L"A"));
    pGroup->AddState(L"B", name(L"Open", L"B"));
    pGroup->AddState(L"C", name(L"Locked", L"C"));
    pGroup->AddState(L"D", name(L"Locked (2)", L"D"));
    pGroup->AddState(L"E", name(L"Locked", L"E"));
    // Links just the three states called Locked in English. Written by name, all three edges would
    // read as Locked to itself.
    fixture.doc.AddService(fixture.doc.AddInstance(L"I"), L"S", *pGroup, {{L"A", L"C"}, {L"C", L"E"}, {L"E", L"A"}});
    VLumivarImpl& impl = fixture.For(*pGroup);
    fixture.Walk();
    // The first Locked keeps its name as its ID. The second would be "Locked (2)", but the fourth
    // state has that name, although it comes later, so it becomes "Locked (3)" and the last one
    // "Locked (4)". An ID therefore has to be checked against the names of the whole group, not
    // just those already written.
    EXPECT_EQ(impl.mNodes, Black(L"Locked") + kBold + L"]" + Black(L"Open") + L"]" + Black(L"Locked (3)") +
                               L"label = \"Locked\"]" + Black(L"Locked (2)") + L"]" + Black(L"Locked (4)") +
                               L"label = \"Locked\"]");
    // The line break in front and the bracket behind tie each match to a complete edge, both ends
    // included.
    for (const wchar_t* pEdge : {L"\n\"Locked\" -> \"Locked (3)\" [", L"\n\"Locked (3)\" -> \"Locked (4)\" [",
                                 L"\n\"Locked (4)\" -> \"Locked\" ["}) {
        EXPECT_NE(impl.mEdges.find(pEdge), std::wstring::npos) << NTestEnvironment::Utf8(pEdge);
    }

    impl.mLanguageId = NSampleDocs::kGerman;
    fixture.Walk();
    // The numbered IDs and labels of the English walk must not carry over: they belong to one
    // language's names and are worked out afresh.
    EXPECT_EQ(impl.mNodes, Black(L"A") + kBold + L"]" + Black(L"B") + L"]" + Black(L"C") + L"]" + Black(L"D") + L"]" +
                               Black(L"E") + L"]");
    EXPECT_NE(impl.mEdges.find(L"\n\"E\" -> \"A\" ["), std::wstring::npos);
}

}  // namespace

// The compact drawing style's statements: one edge per pair of states listing
// every service on it, a service that resets (nearly) every state drawn once
// from a mark for any state, and the highlight and gray per service.
#include <gtest/gtest.h>

#include <optional>

#include "tests/visualizer/WalkFixture.h"

namespace {

// One service: the static value of its own instance (so its label is
// "10 0N") and its state changes.
struct VServiceShape {
    // Printed in the label as a hexadecimal second byte: 1 gives "10 01", and the 19 of a later
    // test gives "10 13".
    unsigned int staticValue;
    // Source and target names. A service's edges come out in the group's order of their source
    // states, not in the order given here: {B to A, A to A} in a group A, B draws the loop on A
    // first.
    std::vector<std::pair<std::wstring, std::wstring>> changes;
};

struct VCompactCase {
    // Also becomes the test's name through the generator after the table, so it must be unique and
    // hold only characters GoogleTest accepts in a name.
    const char* title;
    // The size of the group decides what counts as a reset. Three sources in a group of five leave
    // one exception and are drawn from the mark; in a group of seven they leave three other states
    // missing, and the edges stay separate.
    std::vector<std::wstring> states;
    std::vector<VServiceShape> services;
    // When on, the first service drawn takes brown3 and the next darkolivegreen4. An edge on which
    // one service is not gray has that service's colour; an edge merged from these two colours is
    // black.
    bool coloring;
    // The index of the highlighted service, if any.
    std::optional<std::size_t> highlighted;
    // Compared as a whole, so it also fixes the order: services in turn, each edge standing where
    // it was first drawn.
    std::wstring edges;
    // What the walk adds to the node statements after the states'.
    std::wstring extraNodes;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of VCompactCase.
void PrintTo(const VCompactCase& row, std::ostream* pOut) {
    *pOut << row.title;
}

std::wstring Line(const std::wstring& color, const std::wstring& text) {
    return L"<font color=\"" + color + L"\">" + text + L"</font>";
}
std::wstring Lines(const std::vector<std::wstring>& lines) {
    std::wstring result;
    for (const std::wstring& line : lines) {
        // An empty result marks the first line, so breaks stand only between lines: one line comes
        // back unchanged, three are joined by two breaks.
        result += (result.empty() ? L"" : L"<br/>") + line;
    }
    return result;
}
// The label stands between angle brackets, not quotes, which makes Graphviz read it as HTML-like
// and accept the font and break elements. Names go in as given, so a quote in one must arrive
// already escaped.
std::wstring Edge(const std::wstring& from, const std::wstring& to, const std::wstring& label,
                  const std::wstring& colorPart) {
    return L"\n\"" + from + L"\" -> \"" + to + L"\" [arrowhead=normal label=<" + label + L"> " + colorPart +
           L" fontsize =\"8\"]";
}
std::wstring Color(const std::wstring& color) {
    return L"color = " + color + L" fontcolor = " + color;
}
// Not built with Color: a gray edge is written with quotes and with fontcolor first, and the exact
// comparison sees the difference.
const std::wstring kGray = L"fontcolor = \"gray\" color = \"gray\"";
const std::wstring kBlack = Color(L"black");
std::wstring Mark(const std::wstring& id) {
    return L"\"" + id + L"\" [shape=point width=0.1 color = \"black\" xlabel=\"any state\" fontsize =\"8\"]";
}
const std::wstring kMark = L"(any state)";

std::wstring Black(const std::wstring& text) {
    return Line(L"black", text);
}

// The plain tests below share this suite name. They do not clash with the parameterized ones,
// which are registered as Cases/CompactStyle, although the two kinds have different fixture
// classes.
class CompactStyle : public ::testing::TestWithParam<VCompactCase> {};

TEST_P(CompactStyle, WritesTheseStatements) {
    const VCompactCase& row = GetParam();
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", row.states);
    std::vector<Kelmar::VService*> services;
    for (const VServiceShape& shape : row.services) {
        // Each service gets an instance of its own, named I0, I1 and so on. All services are
        // called S, so the static value is what tells their labels apart.
        Kelmar::VDiagInstance& instance =
            fixture.doc.AddInstance(L"I" + std::to_wstring(services.size()), true, shape.staticValue);
        services.push_back(&fixture.doc.AddService(instance, L"S", group, shape.changes));
    }
    VLumivarImpl& lumivar = fixture.For(group);
    // The style must be set before the walk that builds the statements. After a refusal the row
    // would compare a full drawing with compact text, so the test stops.
    ASSERT_TRUE(SetLumivarStyle(lumivar, VLumivarStyle::Compact));
    lumivar.mServiceColoring = row.coloring;
    // Gray services use up no palette colour: 10 02 is brown3 when highlighted, but
    // darkolivegreen4 when 10 01 is coloured before it. The index counts from 0.
    if (row.highlighted) {
        lumivar.mpSelectedService = services[*row.highlighted];
    }

    // The node statements are the full drawing's, then the mark's.
    VWalkFixture full;
    // The same states without services, in the style a new visualizer starts with, which is the
    // full one. Whatever the compact walk adds to these node statements must be the mark.
    Kelmar::VStateGroup& fullGroup = full.doc.AddGroup(L"G", row.states);
    full.For(fullGroup);
    full.Walk();

    fixture.Walk();
    EXPECT_EQ(lumivar.mEdges, row.edges);
    // Services that reset to the same target share one mark, so its statement is expected once
    // even when two of them use it.
    EXPECT_EQ(lumivar.mNodes, full.impl->mNodes + row.extraNodes);
}

// Services with static values 1, 2, ... get the labels 10 01, 10 02, ...
INSTANTIATE_TEST_SUITE_P(
    Cases, CompactStyle,
    ::testing::Values(
        VCompactCase{"ParallelEdgesMerge",
                     {L"A", L"B"},
                     {{1, {{L"A", L"B"}}}, {2, {{L"A", L"B"}, {L"B", L"A"}}}, {3, {{L"A", L"B"}}}},
                     false,
                     std::nullopt,
                     Edge(L"A", L"B", Lines({Black(L"10 01"), Black(L"10 02"), Black(L"10 03")}), kBlack) +
                         Edge(L"B", L"A", Black(L"10 02"), kBlack),
                     L""},
        VCompactCase{"SelfLoopsMergeIntoOne",
                     {L"A", L"B"},
                     {{1, {{L"A", L"A"}}}, {2, {{L"B", L"A"}, {L"A", L"A"}}}, {3, {{L"A", L"A"}}}},
                     false,
                     std::nullopt,
                     Edge(L"A", L"A", Lines({Black(L"10 01"), Black(L"10 02"), Black(L"10 03")}), kBlack) +
                         Edge(L"B", L"A", Black(L"10 02"), kBlack),
                     L""},
        // A reset from every other state, and one that also stays in its
        // target: the loop is drawn as a loop, not folded into the mark.
        VCompactCase{"ResetFromEveryStateDrawnOnce",
                     {L"Locked", L"X", L"Y", L"Z"},
                     {{1, {{L"Locked", L"X"}}},
                      {2, {{L"X", L"Locked"}, {L"Y", L"Locked"}, {L"Z", L"Locked"}}},
                      {3, {{L"Locked", L"Locked"}, {L"X", L"Locked"}, {L"Y", L"Locked"}, {L"Z", L"Locked"}}}},
                     false,
                     std::nullopt,
                     Edge(L"Locked", L"X", Black(L"10 01"), kBlack) +
                         Edge(kMark, L"Locked", Lines({Black(L"10 02"), Black(L"10 03")}), kBlack) +
                         Edge(L"Locked", L"Locked", Black(L"10 03"), kBlack),
                     Mark(kMark)},
        VCompactCase{"ResetFromAllButOneNamesTheException",
                     {L"Locked", L"A", L"B", L"C", L"D"},
                     {{1, {{L"A", L"Locked"}, {L"B", L"Locked"}, {L"C", L"Locked"}}}, {2, {{L"D", L"Locked"}}}},
                     false,
                     std::nullopt,
                     Edge(kMark, L"Locked", Black(L"10 01 (except D)"), kBlack) +
                         Edge(L"D", L"Locked", Black(L"10 02"), kBlack),
                     Mark(kMark)},
        // Three other states missing are too many; two sources too few.
        VCompactCase{"NoMarkPastTheExceptionsOrBelowTheSources",
                     {L"T", L"A", L"B", L"C", L"D", L"E", L"F"},
                     {{1, {{L"A", L"T"}, {L"B", L"T"}}}, {2, {{L"A", L"B"}, {L"C", L"B"}, {L"D", L"B"}}}},
                     false,
                     std::nullopt,
                     Edge(L"A", L"T", Black(L"10 01"), kBlack) + Edge(L"B", L"T", Black(L"10 01"), kBlack) +
                         Edge(L"A", L"B", Black(L"10 02"), kBlack) + Edge(L"C", L"B", Black(L"10 02"), kBlack) +
                         Edge(L"D", L"B", Black(L"10 02"), kBlack),
                     L""},
        VCompactCase{"ColouredServicesKeepTheirColoursOnAMergedEdge",
                     {L"A", L"B"},
                     {{1, {{L"A", L"B"}, {L"B", L"A"}}}, {2, {{L"A", L"B"}}}},
                     true,
                     std::nullopt,
                     Edge(L"A", L"B", Lines({Line(L"brown3", L"10 01"), Line(L"darkolivegreen4", L"10 02")}), kBlack) +
                         Edge(L"B", L"A", Line(L"brown3", L"10 01"), Color(L"brown3")),
                     L""},
        // The highlighted service in its colour, the others gray; an edge
        // is gray only when all its services are.
        VCompactCase{"HighlightAndGrayPerService",
                     {L"A", L"B"},
                     {{1, {{L"A", L"B"}, {L"B", L"A"}}}, {2, {{L"A", L"B"}}}, {3, {{L"B", L"A"}}}},
                     true,
                     1,
                     Edge(L"A", L"B", Lines({Line(L"gray", L"10 01"), Line(L"brown3", L"10 02")}), Color(L"brown3")) +
                         Edge(L"B", L"A", Lines({Line(L"gray", L"10 01"), Line(L"gray", L"10 03")}), kGray),
                     L""},
        VCompactCase{"PastEightServicesTheRestAreCounted",
                     {L"A", L"B"},
                     {{1, {{L"A", L"B"}}},
                      {2, {{L"A", L"B"}}},
                      {3, {{L"A", L"B"}}},
                      {4, {{L"A", L"B"}}},
                      {5, {{L"A", L"B"}}},
                      {6, {{L"A", L"B"}}},
                      {7, {{L"A", L"B"}}},
                      {8, {{L"A", L"B"}}},
                      {9, {{L"A", L"B"}}}},
                     false,
                     std::nullopt,
                     Edge(L"A", L"B",
                          Lines({Black(L"10 01"), Black(L"10 02"), Black(L"10 03"), Black(L"10 04"), Black(L"10 05"),
                                 Black(L"10 06"), Black(L"10 07"), L"+2 more"}),
                          kBlack),
                     L""}),
    [](const auto& info) { return std::string(info.param.title); });

// The mark needs an ID no state has: neither a state's name nor an ID given
// to a state that shares a name.
TEST(CompactStyle, TheMarksIdIsNoStates) {
    VWalkFixture fixture;
    // Built by hand because the test needs two states with different IDs and the same name, while
    // AddGroup is given names alone.
    Kelmar::VStateGroup* pGroup = fixture.doc.doc->AddStateGroup(L"G", Kelmar::VName(L"G"));
    const std::vector<std::wstring> names = {L"(any state)", L"A", L"B", L"(any state) 2", L"(any state)"};
    std::vector<std::pair<std::wstring, std::wstring>> changes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        pGroup->AddState(L"S" + std::to_wstring(i), Kelmar::VName(names[i]));
        // S2, named B, is the target. The other four states all change into it, which makes the
        // service a reset and brings out the mark.
        if (i != 2) {
            changes.emplace_back(L"S" + std::to_wstring(i), L"S2");
        }
    }
    fixture.doc.AddService(fixture.doc.AddInstance(L"I", true, 1u), L"S", *pGroup, changes);
    ASSERT_TRUE(SetLumivarStyle(fixture.For(*pGroup), VLumivarStyle::Compact));
    fixture.Walk();
    // "(any state)" and "(any state) 2" are both names of states here, so the numbering goes on to
    // 3.
    EXPECT_EQ(fixture.impl->mEdges, Edge(L"(any state) 3", L"B", Black(L"10 01"), kBlack));
    const std::wstring& nodes = fixture.impl->mNodes;
    EXPECT_EQ(nodes.substr(nodes.size() - Mark(L"(any state) 3").size()), Mark(L"(any state) 3"));
    // The second state called "(any state)" gets its number in parentheses, which is an ID the
    // mark must avoid as well.
    EXPECT_NE(nodes.find(L"\"(any state) (2)\""), std::wstring::npos) << testing::PrintToString(nodes);
}

// The model may hand out every name in one buffer that its next GetName call
// overwrites: each name is used before the next is asked for.
TEST(CompactStyle, NamesFromAReusedBufferAreTakenBeforeTheNextCall) {
    VWalkFixture fixture;
    // The names differ in length and text, so a name read after the buffer was overwritten would
    // show up in an edge.
    Kelmar::VStateGroup& group =
        fixture.doc.AddGroup(L"G", {L"Locked", L"Seed one", L"Level 1", L"S3", L"Level three"});
    fixture.doc.AddService(fixture.doc.AddInstance(L"I1", true, 1u), L"S", group,
                           {{L"Seed one", L"Locked"}, {L"Level 1", L"Locked"}, {L"S3", L"Locked"}});
    // The first edge needs two different names in one statement, the loop needs the same name
    // twice.
    fixture.doc.AddService(fixture.doc.AddInstance(L"I2", true, 2u), L"S", group,
                           {{L"Locked", L"Seed one"}, {L"Seed one", L"Seed one"}});
    ASSERT_TRUE(SetLumivarStyle(fixture.For(group), VLumivarStyle::Compact));
    fixture.doc.doc->SetReusedNameBuffer(true);
    fixture.Walk();
    EXPECT_EQ(fixture.impl->mEdges, Edge(kMark, L"Locked", Black(L"10 01 (except Level three)"), kBlack) +
                                        Edge(L"Locked", L"Seed one", Black(L"10 02"), kBlack) +
                                        Edge(L"Seed one", L"Seed one", Black(L"10 02"), kBlack));
}

// The boundary next to the nine-service row. Nine services give seven names and "+2 more", which
// is eight lines; eight services fill the same eight lines with names and need no count.
TEST(CompactStyle, EightServicesAreAllNamed) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A", L"B"});
    std::vector<std::wstring> lines;
    for (unsigned int i = 1; i <= 8; ++i) {
        fixture.doc.AddService(fixture.doc.AddInstance(L"I" + std::to_wstring(i), true, i), L"S", group,
                               {{L"A", L"B"}});
        lines.push_back(Black(L"10 0" + std::to_wstring(i)));
    }
    ASSERT_TRUE(SetLumivarStyle(fixture.For(group), VLumivarStyle::Compact));
    fixture.Walk();
    EXPECT_EQ(fixture.impl->mEdges, Edge(L"A", L"B", Lines(lines), kBlack));
}

// Names and labels go into an HTML-like label: its markup characters are
// written as references; node IDs keep the quoted form's escapes.
TEST(CompactStyle, QualifiedLabelsAndNamesAreEscapedForTheLabel) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"T", L"a<b", L"\"q\"", L"x&y", L"E"});
    Kelmar::VDiagInstance& instance = fixture.doc.AddInstance(L"I<1>");
    // Two sources are too few for a reset, so this service keeps separate edges and brings the
    // special names into node IDs.
    fixture.doc.AddService(instance, L"R&D", group, {{L"a<b", L"T"}, {L"\"q\"", L"T"}, {L"T", L"x&y"}});
    fixture.doc.AddService(instance, L"Back", group, {{L"a<b", L"T"}, {L"\"q\"", L"T"}, {L"x&y", L"T"}, {L"E", L"T"}});
    VLumivarImpl& lumivar = fixture.For(group);
    ASSERT_TRUE(SetLumivarStyle(lumivar, VLumivarStyle::Compact));
    lumivar.mQualifiedLabels = true;
    fixture.Walk();
    // In the IDs only the quotes change, while a<b and x&y stay as they are; in the labels the
    // markup characters become references. The edge from T comes first because T is the group's
    // first state, although its change was listed last.
    EXPECT_EQ(lumivar.mEdges, Edge(L"T", L"x&y", Black(L"Sessions: I&lt;1&gt;: R&amp;D"), kBlack) +
                                  Edge(L"a<b", L"T", Black(L"Sessions: I&lt;1&gt;: R&amp;D"), kBlack) +
                                  Edge(L"\\\"q\\\"", L"T", Black(L"Sessions: I&lt;1&gt;: R&amp;D"), kBlack) +
                                  Edge(kMark, L"T", Black(L"Sessions: I&lt;1&gt;: Back"), kBlack));
    // A reset with an exception names it escaped.
    fixture.doc.AddService(instance, L"Some", group, {{L"a<b", L"T"}, {L"\"q\"", L"T"}, {L"E", L"T"}});
    // With qualified labels off the service is just "10", since its instance was made without a
    // static value. Its three sources leave out x&y, so that name goes into the label.
    lumivar.mQualifiedLabels = false;
    fixture.Walk();
    EXPECT_NE(lumivar.mEdges.find(L"<font color=\"black\">10 (except x&amp;y)</font>"), std::wstring::npos)
        << testing::PrintToString(lumivar.mEdges);
}

// Colours are handed out per service, in the order services first draw an
// edge, so a service has the same colour in both styles.
TEST(CompactStyle, ServicesTakeTheColoursTheFullDrawingGivesThem) {
    VWalkFixture fixture;
    std::vector<std::wstring> names = {L"A"};
    // Nineteen services match the nineteen palette entries. The counter starts at 1, so services 1
    // to 18 get entries 1 to 18, and the last one comes round to entry 0, blue4, before it settles
    // on entry 1, brown3.
    for (unsigned int i = 1; i <= 19; ++i) {
        names.push_back(L"S" + std::to_wstring(i));
    }
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", names);
    // Draws no edge and must take no colour. It stands first, so a colour spent on it would shift
    // those of all the others.
    fixture.doc.AddService(fixture.doc.AddInstance(L"None", true, 99u), L"S", group, {});
    for (unsigned int i = 1; i <= 19; ++i) {
        // names[i] is "S" followed by i, because A holds index 0. Each service draws two edges, so
        // its colour is needed more than once.
        fixture.doc.AddService(fixture.doc.AddInstance(L"I" + std::to_wstring(i), true, i), L"S", group,
                               {{L"A", names[i]}, {names[i], L"A"}});
    }
    VLumivarImpl& lumivar = fixture.For(group);
    lumivar.mServiceColoring = true;
    ASSERT_TRUE(SetLumivarStyle(lumivar, VLumivarStyle::Compact));
    fixture.Walk();
    const std::map<std::wstring, unsigned int> compact = lumivar.mServiceColors;
    const unsigned int counter = lumivar.mColorCounter;

    VWalkFixture other;
    // The same model is drawn again in the full style. From here on lumivar is not walked again;
    // only the text it already holds is read.
    other.doc = std::move(fixture.doc);
    VLumivarImpl& full = other.For(*other.doc.doc->StateGroups().front());
    full.mServiceColoring = true;
    other.Walk();
    EXPECT_EQ(compact, full.mServiceColors);
    EXPECT_EQ(counter, full.mColorCounter);
    // The 19th service, whose first colour is palette entry 0, is drawn in
    // the one it keeps.
    EXPECT_NE(lumivar.mEdges.find(L"<font color=\"brown3\">10 13</font>"), std::wstring::npos)
        << testing::PrintToString(lumivar.mEdges);
    // blue4 would stand in quotes in a font element and without them as an edge colour, so both
    // forms are ruled out.
    EXPECT_EQ(lumivar.mEdges.find(L"\"blue4\""), std::wstring::npos);
    EXPECT_EQ(lumivar.mEdges.find(L"= blue4"), std::wstring::npos);
}

// Implements the interface without being a VLumivarImpl. The style is a member of VLumivarImpl, so
// SetLumivarStyle has to tell the two apart and refuse this one.
struct VNotOurs : VLumivar {
    bool Render(const wchar_t*, const wchar_t*, int, const wchar_t*, unsigned int, bool, Kelmar::VStateManager*,
                Kelmar::VService*) override {
        return false;
    }
    Kelmar::VState* GetStateAt(int, int) override { return nullptr; }
    void SetVariant(Kelmar::VVariant&) override {}
    void SetStateGroup(Kelmar::VStateGroup&) override {}
    void SetServiceColoring(bool) override {}
};

TEST(CompactStyle, TheStyleIsSetOnlyOnTheFactorysObjectsAndOnlyToAStyle) {
    VWalkFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A"});
    const std::unique_ptr<VLumivar> pLumivar(CreateLumivar(L"dot", *fixture.doc.pVariant, group));
    VLumivarImpl& impl = static_cast<VLumivarImpl&>(*pLumivar);
    EXPECT_EQ(impl.mStyle, VLumivarStyle::Full);
    EXPECT_TRUE(SetLumivarStyle(*pLumivar, VLumivarStyle::Compact));
    EXPECT_EQ(impl.mStyle, VLumivarStyle::Compact);
    // A refused value must also leave the style set before it in place.
    EXPECT_FALSE(SetLumivarStyle(*pLumivar, static_cast<VLumivarStyle>(7)));
    EXPECT_EQ(impl.mStyle, VLumivarStyle::Compact);
    EXPECT_TRUE(SetLumivarStyle(*pLumivar, VLumivarStyle::Full));
    EXPECT_EQ(impl.mStyle, VLumivarStyle::Full);
    VNotOurs other;
    // The style is a valid one here, so the refusal is due to the object alone.
    EXPECT_FALSE(SetLumivarStyle(other, VLumivarStyle::Compact));
}

}  // namespace

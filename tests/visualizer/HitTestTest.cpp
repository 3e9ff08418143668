// Hit testing against the layout tool's own image map of the same drawing.
#include <gtest/gtest.h>

#include "tests/support/Files.h"
#include "tests/support/ImageMap.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "tests/visualizer/RenderFixture.h"

using NTestEnvironment::Wide;

namespace {

using VArea = NTestEnvironment::VImageArea;

// Every node's area in image pixels, from the tool's client-side image map
// for `dotText` drawn with the tool's extra `options`. Nodes are numbered in
// the order of their statements, which is the order of the group's states.
std::vector<VArea> ToolAreas(const VRenderFixture& fixture, const std::string& dotText,
                             const std::vector<std::string>& options) {
    return NTestEnvironment::ImageMapAreas(dotText, fixture.output.Path(), options);
}

// A binary tree of 13 states (S1 on top; S2 and S3 below; ...), drawn by two
// services, Left and Right.
NSampleDocs::VDoc MakeTreeDoc(Kelmar::VStateGroup*& pGroup) {
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    std::vector<std::wstring> names;
    for (int i = 1; i <= 13; ++i) {
        names.push_back(L"S" + std::to_wstring(i));
    }
    pGroup = &doc.AddGroup(L"Tree", names);
    std::vector<std::pair<std::wstring, std::wstring>> left;
    std::vector<std::pair<std::wstring, std::wstring>> right;
    for (int i = 1; 2 * i + 1 <= 13; ++i) {
        left.emplace_back(names[i - 1], names[2 * i - 1]);
        right.emplace_back(names[i - 1], names[2 * i]);
    }
    doc.AddService(doc.AddInstance(L"Left"), L"Go", *pGroup, left);
    doc.AddService(doc.AddInstance(L"Right"), L"Go", *pGroup, right);
    return doc;
}

// States whose names the layout tool once took apart or renamed: a leading
// '%' (the tool's mark of an anonymous node), a CR LF inside the name.
NSampleDocs::VDoc MakeHazardDoc(Kelmar::VStateGroup*& pGroup) {
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    const std::vector<std::wstring> names = {L"%Load", L"two\r\nlines", L"%", L"100%", L"Plain"};
    pGroup = &doc.AddGroup(L"Hazards", names);
    std::vector<std::pair<std::wstring, std::wstring>> steps;
    for (std::size_t i = 1; i < names.size(); ++i) {
        steps.emplace_back(names[i - 1], names[i]);
    }
    doc.AddService(doc.AddInstance(L"Step"), L"Go", *pGroup, steps);
    return doc;
}

// States that share names, each drawn as a node of its own: "Locked" three
// times, and a state whose name is the ID the first counter would give.
NSampleDocs::VDoc MakeSharedNamesDoc(Kelmar::VStateGroup*& pGroup) {
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    const std::vector<std::wstring> names = {L"Locked", L"Open", L"Locked", L"Locked (2)", L"Locked"};
    pGroup = doc.doc->AddStateGroup(L"Shared", Kelmar::VName(L"Shared"));
    std::vector<std::pair<std::wstring, std::wstring>> steps;
    for (std::size_t i = 0; i < names.size(); ++i) {
        pGroup->AddState(L"S" + std::to_wstring(i), Kelmar::VName(names[i]));
        if (i > 0) {
            steps.emplace_back(L"S" + std::to_wstring(i - 1), L"S" + std::to_wstring(i));
        }
    }
    doc.AddService(doc.AddInstance(L"Step"), L"Go", *pGroup, steps);
    return doc;
}

// A security chart's shape: Locked, two seeds and two levels; three resets
// from every other state to Locked (one also staying there), one from all
// but one, parallel unlock steps and several self-loops.
NSampleDocs::VDoc MakeResetsDoc(Kelmar::VStateGroup*& pGroup) {
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    const std::vector<std::wstring> names = {L"Locked", L"Seed 1", L"Level 1", L"Seed 3", L"Level 3"};
    pGroup = &doc.AddGroup(L"Security", names);
    unsigned int value = 0;
    const auto add = [&](const std::vector<std::pair<std::wstring, std::wstring>>& changes) {
        ++value;
        doc.AddService(doc.AddInstance(L"I" + std::to_wstring(value), true, value), L"S", *pGroup, changes);
    };
    std::vector<std::pair<std::wstring, std::wstring>> toLocked;
    for (const std::wstring& name : names) {
        toLocked.emplace_back(name, L"Locked");
    }
    add(toLocked);
    add({toLocked.begin() + 1, toLocked.end()});
    add({toLocked.begin() + 1, toLocked.end()});
    add({toLocked.begin() + 2, toLocked.end()});
    add({{L"Locked", L"Seed 1"}, {L"Seed 1", L"Seed 1"}, {L"Level 1", L"Level 1"}});
    add({{L"Seed 1", L"Level 1"}});
    add({{L"Seed 1", L"Level 1"}, {L"Level 1", L"Seed 3"}});
    add({{L"Seed 3", L"Level 3"}, {L"Level 3", L"Level 3"}, {L"Locked", L"Seed 3"}});
    return doc;
}

enum class VShape { Chain, Tree, Hazards, SharedNames, Resets };

struct VHitCase {
    const char* title;
    VShape shape;
    int dpi;
    // Options added to the layout tool's command text, such as another pad.
    std::vector<std::string> toolOptions;
    VLumivarStyle style = VLumivarStyle::Full;
    // Nodes drawn besides the states: the compact style's mark.
    std::size_t marks = 0;
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const VHitCase& row, std::ostream* pOut) {
    *pOut << row.title;
}

class HitTesting : public ::testing::TestWithParam<VHitCase> {};

TEST_P(HitTesting, AgreesWithTheToolsImageMap) {
    NTestEnvironment::RequireDot();
    VRenderFixture fixture;
    Kelmar::VStateGroup* pGroup = nullptr;
    NSampleDocs::VDoc doc;
    switch (GetParam().shape) {
        case VShape::Tree:
            doc = MakeTreeDoc(pGroup);
            break;
        case VShape::Hazards:
            doc = MakeHazardDoc(pGroup);
            break;
        case VShape::SharedNames:
            doc = MakeSharedNamesDoc(pGroup);
            break;
        case VShape::Resets:
            doc = MakeResetsDoc(pGroup);
            break;
        case VShape::Chain:
            doc = NSampleDocs::MakeChainDoc();
            pGroup = doc.doc->StateGroups().front().get();
            break;
    }
    std::wstring tool = L"dot";
    for (const std::string& option : GetParam().toolOptions) {
        tool += L" " + Wide(option);
    }
    VLumivarImpl lumivar(tool.c_str(), *doc.pVariant, *pGroup);
    ASSERT_TRUE(SetLumivarStyle(lumivar, GetParam().style));
    const int dpi = GetParam().dpi;
    ASSERT_TRUE(lumivar.Render(fixture.WideOutput("hit.png").c_str(), L"png", dpi, L"", 0, false, nullptr, nullptr));
    lumivar.mDpi = dpi;
    const std::vector<VArea> areas = ToolAreas(fixture, VRenderFixture::DotText(lumivar), GetParam().toolOptions);
    ASSERT_EQ(areas.size(), pGroup->States().Size() + GetParam().marks);
    std::vector<Kelmar::VState*> states;
    for (auto it = pGroup->States().Begin(); it != pGroup->States().End(); ++it) {
        states.push_back(&**it);
    }

    // "A few pixels": three points at this resolution.
    const int inset = (3 * dpi + 71) / 72;
    for (const VArea& area : areas) {
        if (area.index >= states.size()) {
            // The mark is no state.
            EXPECT_EQ(lumivar.GetStateAt((area.left + area.right) / 2, (area.top + area.bottom) / 2), nullptr);
            continue;
        }
        SCOPED_TRACE(::testing::PrintToString(std::wstring(states[area.index]->GetName(0))));
        const int centreX = (area.left + area.right) / 2;
        const int centreY = (area.top + area.bottom) / 2;
        const std::vector<std::pair<int, int>> inside = {{centreX, centreY},
                                                         {area.left + inset, area.top + inset},
                                                         {area.right - inset, area.top + inset},
                                                         {area.left + inset, area.bottom - inset},
                                                         {area.right - inset, area.bottom - inset}};
        for (const auto& [x, y] : inside) {
            EXPECT_EQ(lumivar.GetStateAt(x, y), states[area.index]) << "at " << x << "," << y;
        }
        // The box the component gives for the state is the tool's area.
        double left = 0.0;
        double top = 0.0;
        double width = 0.0;
        double height = 0.0;
        ASSERT_TRUE(GetLumivarStateBox(lumivar, *states[area.index], left, top, width, height));
        EXPECT_NEAR(left, area.left, 2.0);
        EXPECT_NEAR(top, area.top, 2.0);
        EXPECT_NEAR(left + width, area.right, 2.0);
        EXPECT_NEAR(top + height, area.bottom, 2.0);
    }
    double imageWidth = 0.0;
    double imageHeight = 0.0;
    ASSERT_TRUE(GetLumivarImageSize(lumivar, imageWidth, imageHeight));
    const std::string png = NTestEnvironment::ReadFile(fixture.output.Path() / "hit.png");
    ASSERT_GE(png.size(), 24u);
    const auto word = [&png](std::size_t at) {
        return static_cast<double>(
            static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
            static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
    };
    EXPECT_EQ(imageWidth, word(16));
    EXPECT_EQ(imageHeight, word(20));

    // The image's margin and the gaps between states side by side.
    EXPECT_EQ(lumivar.GetStateAt(0, 0), nullptr);
    EXPECT_EQ(lumivar.GetStateAt(1, 1), nullptr);
    for (const VArea& a : areas) {
        // The next state to the right on the same rank.
        const VArea* pNext = nullptr;
        for (const VArea& b : areas) {
            if (std::abs(a.top - b.top) < 2 && b.left > a.right && (pNext == nullptr || b.left < pNext->left)) {
                pNext = &b;
            }
        }
        if (pNext != nullptr && pNext->left - a.right > 4 * inset) {
            EXPECT_EQ(lumivar.GetStateAt((a.right + pNext->left) / 2, (a.top + a.bottom) / 2), nullptr)
                << "between states " << a.index << " and " << pNext->index;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTesting,
    ::testing::Values(VHitCase{"Chain72", VShape::Chain, 72, {}}, VHitCase{"Chain96", VShape::Chain, 96, {}},
                      VHitCase{"Chain150", VShape::Chain, 150, {}}, VHitCase{"Tree72", VShape::Tree, 72, {}},
                      VHitCase{"Tree96", VShape::Tree, 96, {}}, VHitCase{"Tree150", VShape::Tree, 150, {}},
                      VHitCase{"Hazards96", VShape::Hazards, 96, {}},
                      VHitCase{"SharedNames96", VShape::SharedNames, 96, {}},
                      VHitCase{"Pad1Tree96", VShape::Tree, 96, {"-Gpad=1"}},
                      VHitCase{"PadXYChain150", VShape::Chain, 150, {"-Gpad=0.5,1.5"}},
                      VHitCase{"ResetsFull96", VShape::Resets, 96, {}},
                      VHitCase{"ResetsCompact72", VShape::Resets, 72, {}, VLumivarStyle::Compact, 1},
                      VHitCase{"ResetsCompact96", VShape::Resets, 96, {}, VLumivarStyle::Compact, 1},
                      VHitCase{"ResetsCompact150", VShape::Resets, 150, {"-Gpad=1"}, VLumivarStyle::Compact, 1},
                      VHitCase{"TreeCompact96", VShape::Tree, 96, {}, VLumivarStyle::Compact, 0},
                      VHitCase{"SharedNamesCompact96", VShape::SharedNames, 96, {}, VLumivarStyle::Compact, 0}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(HitTesting, ChainTopStateIsFoundAtItsCentre) {
    NTestEnvironment::RequireDot();
    VRenderFixture fixture;
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    ASSERT_TRUE(lumivar.Render(fixture.WideOutput("c.png").c_str(), L"png", 96, L"", 0, false, nullptr, nullptr));
    Kelmar::VState* pState = lumivar.GetStateAt(153, 29);
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(std::wstring(pState->GetName(0)), L"Default");
}

// A chain of `count` states, "State 0" on top.
NSampleDocs::VDoc MakeLongChainDoc(int count, Kelmar::VStateGroup*& pGroup) {
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    std::vector<std::wstring> names;
    std::vector<std::pair<std::wstring, std::wstring>> steps;
    for (int i = 0; i < count; ++i) {
        names.push_back(L"State " + std::to_wstring(i));
        if (i > 0) {
            steps.emplace_back(names[i - 1], names[i]);
        }
    }
    pGroup = &doc.AddGroup(L"Chain", names);
    doc.AddService(doc.AddInstance(L"Step"), L"Go", *pGroup, steps);
    return doc;
}

struct VScaledCase {
    const char* title;
    int states;
    int dpi;
    const wchar_t* format;
    // Whether the tool draws this format at most 32,767 pixels on a side.
    bool fitted;
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const VScaledCase& row, std::ostream* pOut) {
    *pOut << row.title;
}

class ScaledImages : public ::testing::TestWithParam<VScaledCase> {};

// The tool draws a bitmap larger than its renderer's limit scaled down to
// fit: every state is found at its centre in the image as drawn, the oracle
// being the tool's image map of the unscaled drawing, scaled as the image's
// longer side was.
TEST_P(ScaledImages, StatesAreFoundWhereTheScaledImageShowsThem) {
    NTestEnvironment::RequireDot();
    VRenderFixture fixture;
    Kelmar::VStateGroup* pGroup = nullptr;
    NSampleDocs::VDoc doc = MakeLongChainDoc(GetParam().states, pGroup);
    VLumivarImpl lumivar(L"dot", *doc.pVariant, *pGroup);
    const std::string file = std::string("scaled.") + NTestEnvironment::Utf8(GetParam().format);
    ASSERT_TRUE(lumivar.Render(fixture.WideOutput(file).c_str(), GetParam().format, GetParam().dpi, L"", 0, false,
                               nullptr, nullptr));
    const std::string dotText = VRenderFixture::DotText(lumivar);
    const std::vector<VArea> areas = ToolAreas(fixture, dotText, {});
    ASSERT_EQ(areas.size(), pGroup->States().Size());
    const nlohmann::json tool = fixture.ToolJson(dotText);
    double right = 0;
    double top = 0;
    ASSERT_EQ(std::sscanf(tool["bb"].get<std::string>().c_str(), "0,0,%lf,%lf", &right, &top), 2);
    const double unscaledHeight = (top + 8) * GetParam().dpi / 72;
    ASSERT_GT(unscaledHeight, 32767.0) << "the drawing must pass the limit";
    const double scale = GetParam().fitted ? 32767.0 / unscaledHeight : 1.0;
    if (std::wstring_view(GetParam().format) == L"png") {
        const std::string png = NTestEnvironment::ReadFile(fixture.Output(file));
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(static_cast<unsigned char>(png[20]) << 24 | static_cast<unsigned char>(png[21]) << 16 |
                      static_cast<unsigned char>(png[22]) << 8 | static_cast<unsigned char>(png[23]),
                  32767);
    }

    std::vector<Kelmar::VState*> states;
    for (auto it = pGroup->States().Begin(); it != pGroup->States().End(); ++it) {
        states.push_back(&**it);
    }
    for (const VArea& area : areas) {
        const int x = static_cast<int>((area.left + area.right) / 2.0 * scale);
        const int y = static_cast<int>((area.top + area.bottom) / 2.0 * scale);
        EXPECT_EQ(lumivar.GetStateAt(x, y), states[area.index])
            << NTestEnvironment::Utf8(states[area.index]->GetName(0)) << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaledImages,
                         ::testing::Values(VScaledCase{"Chain400At96Png", 400, 96, L"png", true},
                                           VScaledCase{"Chain40At2400Png", 40, 2400, L"png", true},
                                           VScaledCase{"Chain400At96Gif", 400, 96, L"gif", true},
                                           VScaledCase{"Chain400At96PngByGd", 400, 96, L"png:gd", false},
                                           VScaledCase{"Chain400At96Svg", 400, 96, L"svg", false}),
                         [](const auto& info) { return std::string(info.param.title); });

struct VGeometryFixture {
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    Kelmar::VStateGroup& group = doc.AddGroup(L"G", {L"State A"});
    Kelmar::VState* pFirstTwin = group.AddState(L"Twin1", Kelmar::VName(L"Twin"));
    Kelmar::VState* pSecondTwin = group.AddState(L"Twin2", Kelmar::VName(L"Twin"));
    VLumivarImpl lumivar{L"dot", *doc.pVariant, group};
    VGeometryFixture() { lumivar.mDpi = 96; }
};

TEST(HitTesting, BoxBoundsWithoutABoundingBox) {
    VGeometryFixture fixture;
    fixture.lumivar.mNodeGeometry[L"State A"] = NodeGeometry{99, 18, 120, 48};
    struct VCase {
        int x;
        int y;
        bool inside;
    };
    for (const VCase& c : {VCase{72, 20, true}, VCase{193, 20, true}, VCase{71, 20, false}, VCase{194, 20, false},
                           VCase{100, 0, true}, VCase{100, 49, true}, VCase{100, 50, false}, VCase{100, -1, true}}) {
        EXPECT_EQ(fixture.lumivar.GetStateAt(c.x, c.y) != nullptr, c.inside) << c.x << "," << c.y;
    }
}

TEST(HitTesting, KeyOrderStatesOfTheGroupAndDuplicates) {
    VGeometryFixture fixture;
    // Overlapping boxes: "Gone" comes first but names no state of the group.
    fixture.lumivar.mNodeGeometry[L"Gone"] = NodeGeometry{50, 50, 96, 96};
    fixture.lumivar.mNodeGeometry[L"Twin"] = NodeGeometry{50, 50, 96, 96};
    Kelmar::VState* pState = fixture.lumivar.GetStateAt(66, 66);
    ASSERT_NE(pState, nullptr);
    // Two states named alike: the first in the group's order.
    EXPECT_EQ(pState, fixture.pFirstTwin);

    // Another group set without rendering: only its names can match.
    Kelmar::VStateGroup& other = fixture.doc.AddGroup(L"Other", {L"Gone"});
    fixture.lumivar.SetStateGroup(other);
    pState = fixture.lumivar.GetStateAt(66, 66);
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState, other.States().Find(L"Gone"));
}

// Between two calls each thing the answer depends on changes once: every
// call must answer from what holds at that time, not from what an earlier
// call saw.
TEST(HitTesting, AnswersFollowEveryChangeBetweenCalls) {
    VGeometryFixture fixture;
    VLumivarImpl& lumivar = fixture.lumivar;
    lumivar.mNodeGeometry[L"State A"] = NodeGeometry{99, 18, 120, 48};
    lumivar.mNodeGeometry[L"Late"] = NodeGeometry{400, 18, 120, 48};
    Kelmar::VState* pStateA = fixture.group.States().Find(L"State A");
    ASSERT_EQ(lumivar.GetStateAt(100, 20), pStateA);
    EXPECT_EQ(lumivar.GetStateAt(533, 20), nullptr);

    // A state added to the group under a name the table holds.
    Kelmar::VState* pLate = fixture.group.AddState(L"Late", Kelmar::VName(L"Late"));
    EXPECT_EQ(lumivar.GetStateAt(533, 20), pLate);

    // Another resolution: the box is half as many points wide.
    lumivar.mDpi = 192;
    EXPECT_EQ(lumivar.GetStateAt(200, 40), nullptr);
    EXPECT_EQ(lumivar.GetStateAt(232, 30), pStateA);
    lumivar.mDpi = 96;

    // A layout reading that moves the box.
    lumivar.ReadLayout(std::string_view("digraph {\n\"State A\" [pos=\"300,18\", width=1.25, height=0.5];\n}\n"));
    EXPECT_EQ(lumivar.GetStateAt(100, 20), nullptr);
    EXPECT_EQ(lumivar.GetStateAt(400, 20), pStateA);

    // Another group set: only its names match.
    Kelmar::VStateGroup& other = fixture.doc.AddGroup(L"Other", {L"Late"});
    lumivar.SetStateGroup(other);
    EXPECT_EQ(lumivar.GetStateAt(400, 20), nullptr);
    EXPECT_EQ(lumivar.GetStateAt(533, 20), other.States().Find(L"Late"));
}

TEST(HitTesting, ExtremePositionsAndResolutionsDoNotFault) {
    VGeometryFixture fixture;
    fixture.lumivar.mNodeGeometry[L"State A"] = NodeGeometry{2147483647, -2147483647 - 1, 2147483647, 2147483647};
    fixture.lumivar.mLayoutFrame = VLayoutFrame{-1e300, 1e300};
    for (int dpi : {0, 1, -96, 2147483647, -2147483647 - 1}) {
        fixture.lumivar.mDpi = dpi;
        for (int position : {0, 1, -1, 2147483647, -2147483647 - 1}) {
            fixture.lumivar.GetStateAt(position, position);
        }
    }
    fixture.lumivar.mDpi = 0;
    EXPECT_EQ(fixture.lumivar.GetStateAt(0, 0), nullptr);
}

// The image's own size has the last word on the scale where it can be read:
// a bitmap drawn at full size though the layout passes the limit (a renderer
// without one) is not scaled, one at the limit is scaled as its longer side.
TEST(ImageScale, ThePngHeaderHasTheLastWord) {
    VGeometryFixture fixture;
    NTestEnvironment::VScratchDir dir("scale");
    int files = 0;
    const auto png = [&dir, &files](std::uint32_t width, std::uint32_t height) {
        std::string bytes = "\x89PNG\r\n\x1a\n";
        bytes += std::string("\0\0\0\x0dIHDR", 8);
        for (const std::uint32_t value : {width, height}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes += static_cast<char>((value >> shift) & 0xFF);
            }
        }
        const std::filesystem::path file = dir.Path() / (std::to_string(++files) + ".png");
        NTestEnvironment::WriteFile(file, bytes + std::string(17, '\0'));
        return NTestEnvironment::Wide(file.string());
    };
    // At 96 dpi a box of 100 x 30000 points and its margins make 144 x 40011
    // pixels, fitted into 117 x 32767.
    VLayoutFrame frame;
    frame.right = 100;
    frame.top = 30000;
    const double fitted = 32767.0 / 40011.0;
    struct VCase {
        const char* what;
        double top;
        std::wstring file;
        const wchar_t* format;
        double scale;
    };
    const std::vector<VCase> cases = {
        {"header as foreseen", 30000, png(117, 32767), L"png", fitted},
        {"drawn at full size", 30000, png(144, 40011), L"png", 1.0},
        {"no header to read", 30000, (dir.Path() / "none.png").wstring(), L"png", fitted},
        {"not fitted by the reckoning, at the limit", 1000, png(50, 32767), L"png", 32767.0 / 1344.0},
        {"small and as foreseen", 1000, png(144, 1344), L"png", 1.0},
        {"gif, no header read", 30000, png(144, 40011), L"gif", fitted},
        {"renderer named", 30000, png(117, 32767), L"png:cairo:gd", fitted},
        {"another renderer", 30000, png(117, 32767), L"png:gd", 1.0},
        {"vector format", 30000, png(117, 32767), L"svg", 1.0},
    };
    for (const VCase& c : cases) {
        frame.top = c.top;
        fixture.lumivar.mLayoutFrame = frame;
        fixture.lumivar.SettleImageScale(c.file.c_str(), c.format);
        EXPECT_NEAR(fixture.lumivar.mImageScale, c.scale, 1e-9) << c.what;
    }
    fixture.lumivar.mLayoutFrame.reset();
    fixture.lumivar.SettleImageScale(png(117, 32767).c_str(), L"png");
    EXPECT_EQ(fixture.lumivar.mImageScale, 1.0) << "no bounding box";
}

}  // namespace

// Hit testing against the layout tool's own image map of the same drawing.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/RenderEnvironment.h"
#include "tests/visualizer/RenderFixture.h"

using NTestEnvironment::Wide;

namespace {

struct VArea {
    std::string name;
    int left;
    int top;
    int right;
    int bottom;
};

// Every node's area in image pixels, from the tool's client-side image map
// for `dotText` with each node linked to its own name.
std::vector<VArea> ToolAreas(const VRenderFixture& fixture, std::string dotText) {
    const std::size_t header = dotText.find('\n');
    dotText.insert(header + 1, "node [href=\"\\N\"];\n");
    const std::filesystem::path input = fixture.output.Path() / "map.dot";
    NTestEnvironment::WriteFile(input, dotText);
    const auto map = NTestEnvironment::RunProgram({"dot", "-Tcmapx", input.string()});
    std::vector<VArea> areas;
    if (!map) {
        return areas;
    }
    const std::regex area(R"re(<area shape="[a-z]+" id="node\d+" href="([^"]*)"[^>]* coords="([0-9,]+)")re");
    for (auto it = std::sregex_iterator(map->begin(), map->end(), area); it != std::sregex_iterator(); ++it) {
        VArea result{(*it)[1].str(), 1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        std::stringstream coords((*it)[2].str());
        std::string value;
        for (int index = 0; std::getline(coords, value, ','); ++index) {
            const int number = std::stoi(value);
            if (index % 2 == 0) {
                result.left = std::min(result.left, number);
                result.right = std::max(result.right, number);
            } else {
                result.top = std::min(result.top, number);
                result.bottom = std::max(result.bottom, number);
            }
        }
        areas.push_back(result);
    }
    return areas;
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

struct VHitCase {
    const char* title;
    bool tree;
    int dpi;
};

class HitTesting : public ::testing::TestWithParam<VHitCase> {};

TEST_P(HitTesting, AgreesWithTheToolsImageMap) {
    NTestEnvironment::RequireDot();
    VRenderFixture fixture;
    Kelmar::VStateGroup* pGroup = nullptr;
    NSampleDocs::VDoc doc;
    if (GetParam().tree) {
        doc = MakeTreeDoc(pGroup);
    } else {
        doc = NSampleDocs::MakeChainDoc();
        pGroup = doc.doc->StateGroups().front().get();
    }
    VLumivarImpl lumivar(L"dot", *doc.pVariant, *pGroup);
    const int dpi = GetParam().dpi;
    ASSERT_TRUE(lumivar.Render(fixture.WideOutput("hit.png").c_str(), L"png", dpi, L"", 0, false, nullptr, nullptr));
    lumivar.mDpi = dpi;
    const std::vector<VArea> areas = ToolAreas(fixture, VRenderFixture::DotText(lumivar));
    ASSERT_EQ(areas.size(), pGroup->States().Size());

    // "A few pixels": three points at this resolution.
    const int inset = (3 * dpi + 71) / 72;
    for (const VArea& area : areas) {
        SCOPED_TRACE(area.name);
        const int centreX = (area.left + area.right) / 2;
        const int centreY = (area.top + area.bottom) / 2;
        const std::vector<std::pair<int, int>> inside = {
            {centreX, centreY},
            {area.left + inset, area.top + inset},
            {area.right - inset, area.top + inset},
            {area.left + inset, area.bottom - inset},
            {area.right - inset, area.bottom - inset}};
        for (const auto& [x, y] : inside) {
            Kelmar::VState* pState = lumivar.GetStateAt(x, y);
            ASSERT_NE(pState, nullptr) << "at " << x << "," << y;
            EXPECT_EQ(std::wstring(pState->GetName(0)), Wide(area.name)) << "at " << x << "," << y;
        }
    }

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
                << "between " << a.name << " and " << pNext->name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HitTesting,
                         ::testing::Values(VHitCase{"Chain72", false, 72}, VHitCase{"Chain96", false, 96},
                                           VHitCase{"Chain150", false, 150}, VHitCase{"Tree72", true, 72},
                                           VHitCase{"Tree96", true, 96}, VHitCase{"Tree150", true, 150}),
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
                           VCase{100, 0, true}, VCase{100, 49, true}, VCase{100, 50, false},
                           VCase{100, -1, true}}) {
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

}  // namespace

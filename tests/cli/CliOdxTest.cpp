// lumivar on ODX: the door module fixture as an ODX file and inside a PDX
// package built here. The layout tool's own output says where each state was
// drawn; the description's JSON form must draw exactly the same; bad files
// end with one line and status 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/cli/CliFixture.h"
#include "tests/cli/ImageGeometry.h"
#include "tests/support/Files.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ZipBuilder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::string DoorText() {
    return NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d");
}

const char* const kIndex = "<?xml version=\"1.0\"?><CATALOG><SHORT-NAME>Door</SHORT-NAME></CATALOG>";

// The charts each variant sees (the ECU variant's own session chart hides the
// base variant's), with the names their states are drawn with.
struct VChartNames {
    const char* variant;
    const char* group;
    std::multiset<std::string> names;
};
const VChartNames kCharts[] = {{"DoorBase", "Session", {"Default session", "Programming session", "Extended session"}},
                               {"DoorBase", "SecurityAccess", {"Locked", "Seed sent", "Unlocked"}},
                               {"DoorFront", "DoorFront.Session", {"Default", "Extended", "Safety session"}},
                               {"DoorFront", "SecurityAccess", {"Locked", "Seed sent", "Unlocked"}}};

std::string PixelText(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}

// Drawings of ODX descriptions, checked against the layout tool's own output.
class VOdxDrawingTest : public VCliTest {
protected:
    void SetUp() override { NTestEnvironment::RequireDot(); }

    // The layout tool's DOT output of one drawing.
    std::string DrawDot(const std::string& file, const std::string& variant, const std::string& group,
                        const std::vector<std::string>& options = {}) const {
        std::vector<std::string> args{"render", file,        "-o",    WorkFile("graph.gv"), "--format",
                                      "dot",    "--variant", variant, "--state-group",      group};
        args.insert(args.end(), options.begin(), options.end());
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, 0) << result.mErr;
        return NTestEnvironment::ReadFile(WorkFile("graph.gv"));
    }

    // The drawing holds one node per name, and a hit test at each node's
    // centre names its state, at the image's corner none.
    void ExpectHitsNameStates(const std::string& file, const std::string& variant, const std::string& group,
                              const std::multiset<std::string>& names) const {
        SCOPED_TRACE(variant + " " + group);
        const std::vector<std::string> base{"render", file, "--variant", variant, "--state-group", group};
        std::vector<std::string> args = base;
        args.insert(args.end(), {"-o", WorkFile("layout.json")});
        const VCliResult layout = Run(args);
        ASSERT_EQ(layout.mStatus, 0) << layout.mErr;
        const VDrawing drawing = ReadDrawing(NTestEnvironment::ReadFile(WorkFile("layout.json")), 96);
        std::multiset<std::string> drawn;
        for (const VNodeBox& node : drawing.mNodes) {
            drawn.insert(node.mName);
        }
        ASSERT_EQ(drawn, names);

        args = base;
        args.insert(args.end(), {"-o", WorkFile("graph.png")});
        std::vector<std::string> expected;
        for (const VNodeBox& node : drawing.mNodes) {
            args.insert(args.end(), {"--at", PixelText(node.mCentreX, node.mCentreY)});
            expected.push_back(PixelText(node.mCentreX, node.mCentreY) + "\t" + node.mName);
        }
        args.insert(args.end(), {"--at", "0,0"});
        expected.push_back("0,0\t-");
        const VCliResult png = Run(args);
        ASSERT_EQ(png.mStatus, 0) << png.mErr;
        std::vector<std::string> lines = Lines(png.mOut);
        ASSERT_GE(lines.size(), expected.size());
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(lines, expected);
    }
};

class VOdxCliTest : public VOdxDrawingTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The fixture as the parameter asks: the ODX file, or a package of it.
    std::string Description() const {
        if (std::string(GetParam()) == "odx") {
            return WriteWorkFile("door.odx-d", DoorText());
        }
        return WriteWorkFile("door.pdx",
                             NTestEnvironment::BuildZip({{"index.xml", kIndex}, {"odx/door.odx-d", DoorText()}}));
    }
};

TEST_P(VOdxCliTest, AtNodeCentresNamesTheirStates) {
    const std::string file = Description();
    for (const VChartNames& chart : kCharts) {
        ExpectHitsNameStates(file, chart.variant, chart.group, chart.names);
    }
}

// The statement of the node drawn for `name` in the layout tool's DOT output,
// which quotes only names that need it.
std::string NodeStatement(const std::string& dot, const std::string& name) {
    std::size_t at = dot.find("\n\t\"" + name + "\"\t[");
    if (at == std::string::npos) {
        at = dot.find("\n\t" + name + "\t[");
    }
    return at == std::string::npos ? "" : dot.substr(at, dot.find(']', at) - at);
}

TEST_P(VOdxCliTest, TheStartStateIsBoldAndEdgesCarryTheRequestBytes) {
    const std::string file = Description();
    const std::string session = DrawDot(file, "DoorBase", "Session");
    EXPECT_THAT(NodeStatement(session, "Default session"), HasSubstr("style=bold"));
    for (const char* pOther : {"Programming session", "Extended session"}) {
        EXPECT_THAT(NodeStatement(session, pOther), Not(HasSubstr("bold"))) << pOther;
    }
    for (const char* pLabel : {"label=\"10 03\"", "label=\"10 01\"", "label=\"10 02\""}) {
        EXPECT_THAT(session, HasSubstr(pLabel));
    }
    const std::string front = DrawDot(file, "DoorFront", "DoorFront.Session");
    EXPECT_THAT(NodeStatement(front, "Default"), HasSubstr("style=bold"));
    EXPECT_THAT(NodeStatement(front, "Safety session"), Not(HasSubstr("bold")));
    EXPECT_THAT(front, HasSubstr("label=\"10 83\""));
    const std::string security = DrawDot(file, "DoorBase", "SecurityAccess");
    EXPECT_THAT(NodeStatement(security, "Locked"), HasSubstr("style=bold"));
    EXPECT_THAT(NodeStatement(security, "Unlocked"), Not(HasSubstr("bold")));
    EXPECT_THAT(security, HasSubstr("label=\"27 01\""));

    const std::string qualified = DrawDot(file, "DoorFront", "DoorFront.Session", {"--qualified-labels"});
    EXPECT_THAT(qualified, HasSubstr("Session control:\\nExtended session (front):\\nRQ_StartExtendedFront"));
}

// A key as list prints it picks the service to highlight.
TEST_P(VOdxCliTest, HighlightTakesAKeyThatListPrints) {
    const std::string file = Description();
    const VCliResult list = Run({"list", file});
    ASSERT_EQ(list.mStatus, 0) << list.mErr;
    const std::string key = "SessionCtrl.StartExtended.RQ_StartExtendedFront";
    EXPECT_THAT(list.mOut, HasSubstr("service " + key + " "));
    const std::string plain = DrawDot(file, "DoorFront", "DoorFront.Session", {"--colors"});
    const std::string highlighted = DrawDot(file, "DoorFront", "DoorFront.Session", {"--colors", "--highlight", key});
    EXPECT_THAT(plain, Not(HasSubstr("gray")));
    EXPECT_THAT(highlighted, HasSubstr("gray"));
}

// What the loader passes over is reported by render and by list on standard
// error, each line beginning with the file's name.
TEST_P(VOdxCliTest, WarningsGoToStandardErrorPrefixedWithTheFile) {
    const std::string file = Description();
    const VCliResult list = Run({"list", file});
    const VCliResult render =
        Run({"render", file, "--variant", "DoorBase", "--state-group", "SecurityAccess", "-o", WorkFile("graph.png")});
    for (const VCliResult* pResult : {&list, &render}) {
        EXPECT_EQ(pResult->mStatus, 0) << pResult->mErr;
        const std::vector<std::string> lines = Lines(pResult->mErr);
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            EXPECT_THAT(line,
                        StartsWith(file + (std::string(GetParam()) == "odx" ? "" : "/odx/door.odx-d") + ": warning: "));
        }
        EXPECT_THAT(lines, ::testing::Contains(HasSubstr("Level.Mode")));
    }
    EXPECT_THAT(list.mOut, Not(HasSubstr("warning")));
}

// list --json gives a description that draws every variant and state group
// byte for byte as the ODX does, lists the same, and writes itself again.
TEST_P(VOdxCliTest, ListJsonRoundTrips) {
    const std::string file = Description();
    const VCliResult json = Run({"list", "--json", file});
    ASSERT_EQ(json.mStatus, 0) << json.mErr;
    const std::string converted = WriteWorkFile("door.json", json.mOut);

    const VCliResult again = Run({"list", "--json", converted});
    ASSERT_EQ(again.mStatus, 0) << again.mErr;
    EXPECT_EQ(again.mOut, json.mOut);
    EXPECT_EQ(again.mErr, "");
    EXPECT_EQ(Run({"list", converted}).mOut, Run({"list", file}).mOut);

    for (const VChartNames& chart : kCharts) {
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, std::vector<std::string>{"--qualified-labels", "--colors"}}) {
            SCOPED_TRACE(std::string(chart.variant) + " " + chart.group);
            EXPECT_EQ(DrawDot(converted, chart.variant, chart.group, options),
                      DrawDot(file, chart.variant, chart.group, options));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Door, VOdxCliTest, ::testing::Values("odx", "pdx"));

// A package of two ECUs whose charts share a SHORT-NAME: each ECU's variants
// draw the group qualified by its base variant, with only its own states;
// packed sub-functions label their edges, jobs show by their qualified labels.
TEST_F(VOdxDrawingTest, EachEcuOfAPackageDrawsItsOwnStateGroup) {
    std::vector<std::pair<std::string, std::string>> members{{"index.xml", kIndex}};
    for (const char* pName : {"uds-protocol.odx-d", "engine.odx-d", "brake.odx-d"}) {
        members.emplace_back(std::string("odx/") + pName,
                             NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/two-ecus/" +
                                                        pName));
    }
    const std::string file = WriteWorkFile("two.pdx", NTestEnvironment::BuildZip(members));
    const VCliResult list = Run({"list", file});
    ASSERT_EQ(list.mStatus, 0) << list.mErr;
    EXPECT_THAT(list.mOut, StartsWith("Languages:\n  1033 \"English\" en-US\n  1031 \"Deutsch\" de-DE (default)\n"));
    EXPECT_THAT(list.mOut, HasSubstr("\n  Engine.Session \"Diagnosesitzung\"\n"));
    EXPECT_THAT(list.mOut, HasSubstr("\n  Brake.Session \"Diagnostic session\"\n"));
    EXPECT_THAT(list.mOut, HasSubstr("\n  BrakeRear.Session \"Session\"\n"));

    ExpectHitsNameStates(file, "Engine", "Engine.Session", {"Standardsitzung", "Erweiterte Sitzung"});
    ExpectHitsNameStates(file, "Brake", "Brake.Session", {"Default session", "Programming session"});
    ExpectHitsNameStates(file, "BrakeRear", "BrakeRear.Session", {"Default session", "Safety session"});

    const std::string engine = DrawDot(file, "Engine", "Engine.Session");
    for (const char* pLabel : {"label=\"10 03\"", "label=\"10 83\""}) {
        EXPECT_THAT(engine, HasSubstr(pLabel));
    }
    const std::string qualified = DrawDot(file, "Engine", "Engine.Session", {"--qualified-labels"});
    EXPECT_THAT(qualified, HasSubstr("FLASH:\\nFlash software:\\njob"));
    EXPECT_THAT(qualified, HasSubstr("FLASH:\\nResetJob:\\njob"));
    EXPECT_THAT(DrawDot(file, "Brake", "Brake.Session"), HasSubstr("label=\"2E F1 91\""));

    // The JSON form draws the same, jobs and qualified ids included.
    const VCliResult json = Run({"list", "--json", file});
    ASSERT_EQ(json.mStatus, 0) << json.mErr;
    const std::string converted = WriteWorkFile("two.json", json.mOut);
    EXPECT_EQ(Run({"list", converted}).mOut, list.mOut);
    EXPECT_EQ(DrawDot(converted, "Engine", "Engine.Session", {"--qualified-labels"}), qualified);

    // Another ECU's chart is no chart of this variant, in either form; its
    // own one group needs no --state-group.
    for (const std::string& description : {file, converted}) {
        const VCliResult other = Run({"render", description, "--variant", "Engine", "--state-group", "Brake.Session",
                                      "-o", WorkFile("other.png")});
        EXPECT_EQ(other.mStatus, 2);
        EXPECT_THAT(other.mErr, HasSubstr("--state-group: variant 'Engine' does not see state group 'Brake.Session'; "
                                          "its state groups are Engine.Session"));
        EXPECT_FALSE(std::filesystem::exists(WorkFile("other.png")));
        const VCliResult own =
            Run({"render", description, "--variant", "Engine", "-o", WorkFile("own.gv"), "--format", "dot"});
        EXPECT_EQ(own.mStatus, 0) << own.mErr;
    }
}

// The ODX examples: every state group of every variant draws, one node per
// state, as their JSON form lists them.
TEST_F(VCliTest, OdxExamplesDrawEveryStateGroup) {
    NTestEnvironment::RequireDot();
    for (const char* pExample : {"climate-control.odx-d", "seat-heater.pdx"}) {
        const VCliResult listed = Run({"list", "--json", Example(pExample)});
        ASSERT_EQ(listed.mStatus, 0) << listed.mErr;
        const nlohmann::json doc = nlohmann::json::parse(listed.mOut);
        ASSERT_FALSE(doc.at("variants").empty());
        for (const nlohmann::json& variant : doc.at("variants")) {
            for (const nlohmann::json& group : doc.at("stateGroups")) {
                const std::string what = variant.at("id").get<std::string>() + " " + group.at("id").get<std::string>();
                SCOPED_TRACE(std::string(pExample) + " " + what);
                const VCliResult layout =
                    Run({"render", Example(pExample), "--variant", variant.at("id").get<std::string>(), "--state-group",
                         group.at("id").get<std::string>(), "-o", WorkFile("layout.json")});
                ASSERT_EQ(layout.mStatus, 0) << layout.mErr;
                EXPECT_EQ(ReadDrawing(NTestEnvironment::ReadFile(WorkFile("layout.json")), 96).mNodes.size(),
                          group.at("states").size());
            }
        }
    }
}

// Bad files: one line naming the file, status 2, and no image.
struct VBadFileCase {
    const char* mName;
    std::string mFileName;
    std::string mContent;
    std::string mMessage;  // follows "lumivar: " and the file's path
};

void PrintTo(const VBadFileCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

std::string BrokenDoor() {
    std::string text = DoorText();
    text.replace(text.find("<REQUEST-REF ID-REF=\"RQ_SendKey\"/>"), 34, "<REQUEST-REF ID-REF=\"RQ_Lost\"/>");
    return text;
}

const VBadFileCase kBadFiles[] = {
    {"MalformedXml", "door.odx-d", "<?xml version=\"1.0\"?>\n<ODX>\n<A>\n</ODX>\n", ":4:3: malformed XML: "},
    {"NoOdxInArchive", "door.pdx", NTestEnvironment::BuildZip({{"index.xml", kIndex}}),
     ": the archive holds no ODX file"},
    {"UnresolvedReference", "door.odx-d", BrokenDoor(),
     ": /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Door']/BASE-VARIANTS/BASE-VARIANT[@ID='BV_DoorBase']/DIAG-COMMS/"
     "DIAG-SERVICE[@ID='DS_SendKey']/REQUEST-REF: ID-REF \"RQ_Lost\" does not resolve"},
    {"UnresolvedReferenceInArchive", "door.pdx", NTestEnvironment::BuildZip({{"door.odx-d", BrokenDoor()}}),
     "/door.odx-d: /ODX/DIAG-LAYER-CONTAINER[@ID='DLC_Door']/"},
};

class VOdxBadFileTest : public VCliTest, public ::testing::WithParamInterface<VBadFileCase> {};

TEST_P(VOdxBadFileTest, IsOneLineAndStatusTwo) {
    const std::string file = WriteWorkFile(GetParam().mFileName, GetParam().mContent);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", file}, std::vector<std::string>{"list", "--json", file},
          std::vector<std::string>{"render", file, "-o", WorkFile("graph.png")}}) {
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, 2) << args[0];
        EXPECT_EQ(result.mOut, "");
        const std::vector<std::string> lines = Lines(result.mErr);
        ASSERT_EQ(lines.size(), 1u) << result.mErr;
        EXPECT_THAT(lines[0], StartsWith("lumivar: " + file + GetParam().mMessage));
        EXPECT_FALSE(std::filesystem::exists(WorkFile("graph.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(Odx, VOdxBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.mName); });

}  // namespace

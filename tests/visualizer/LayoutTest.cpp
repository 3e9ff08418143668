// Reading node geometry from the layout tool's DOT output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"
#include "tests/visualizer/WalkFixture.h"

namespace {

struct VLayoutFixture : VWalkFixture {
    VLumivarImpl& lumivar = For(doc.AddGroup(L"G", {L"A"}));

    void Read(const std::string& output) {
        std::istringstream in(output);
        lumivar.ReadLayout(in);
    }
    const NodeGeometry& At(const std::wstring& name) const { return lumivar.mNodeGeometry.at(name); }
};

void ExpectGeometry(const NodeGeometry& geometry, int x, int y, int width, int height) {
    EXPECT_EQ(geometry.x, x);
    EXPECT_EQ(geometry.y, y);
    EXPECT_EQ(geometry.width, width);
    EXPECT_EQ(geometry.height, height);
}

TEST(LayoutGeometry, OneLineNodeStatement) {
    VLayoutFixture fixture;
    fixture.lumivar.mDpi = 96;
    fixture.Read("digraph {\n\t\"State A\" [pos=\"99,18\", width=\"1.25\", height=\"0.50\"];\n}\n");
    ASSERT_EQ(fixture.lumivar.mNodeGeometry.size(), 1u);
    ExpectGeometry(fixture.At(L"State A"), 99, 18, 120, 48);
}

// The first line opens the graph and is dropped unread, whatever it holds:
// a node statement there gives no entry, one on the next line does.
TEST(LayoutGeometry, TheFirstLineIsDroppedUnread) {
    VLayoutFixture fixture;
    fixture.lumivar.mDpi = 96;
    fixture.Read("First [pos=\"1,2\", width=1, height=1];\nSecond [pos=\"3,4\", width=1, height=1];\n");
    ASSERT_EQ(fixture.lumivar.mNodeGeometry.size(), 1u);
    ExpectGeometry(fixture.At(L"Second"), 3, 4, 96, 96);
}

TEST(LayoutGeometry, ToolOutputAcrossLinesWithCrlfOrLf) {
    const std::string output =
        "digraph {\n"
        "\tgraph [bb=\"0,0,110.49,198\",\n"
        "\t\tdpi=96\n"
        "\t];\n"
        "\tnode [label=\"\\N\"];\n"
        "\tDefault\t[color=black,\n"
        "\t\theight=0.5,\n"
        "\t\tpos=\"55.245,180\",\n"
        "\t\tstyle=bold,\n"
        "\t\twidth=1.1];\n"
        "\tDefault -> \"Next one\"\t[pos=\"e,1,2 3,4\"];\n"
        "\t\"Next one\"\t[height=0.75, pos=\"27.9,18.2\", width=0.75];\n"
        "}\n";
    std::string crlf;
    for (char c : output) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    for (const std::string& text : {output, crlf}) {
        VLayoutFixture fixture;
        fixture.lumivar.mDpi = 96;
        fixture.Read(text);
        ASSERT_EQ(fixture.lumivar.mNodeGeometry.size(), 2u);
        ExpectGeometry(fixture.At(L"Default"), 55, 180, 105, 48);
        ExpectGeometry(fixture.At(L"Next one"), 27, 18, 72, 72);
        ASSERT_TRUE(fixture.lumivar.mLayoutFrame.has_value());
        EXPECT_DOUBLE_EQ(fixture.lumivar.mLayoutFrame->left, 0.0);
        EXPECT_DOUBLE_EQ(fixture.lumivar.mLayoutFrame->top, 198.0);
    }
}

TEST(LayoutGeometry, LaterStatementAndLaterRunWin) {
    VLayoutFixture fixture;
    fixture.lumivar.mDpi = 72;
    fixture.Read(
        "digraph {\n\tA [pos=\"1,2\", width=1, height=1];\n\tB [pos=\"5,6\", width=2, height=2];\n"
        "\tA [pos=\"3,4\", width=1, height=1];\n}\n");
    ExpectGeometry(fixture.At(L"A"), 3, 4, 72, 72);
    ExpectGeometry(fixture.At(L"B"), 5, 6, 144, 144);

    // A second run at another resolution overwrites only what it reads.
    fixture.lumivar.mDpi = 144;
    fixture.Read("digraph {\n\tA [pos=\"7,8\", width=1, height=0.5];\n}\n");
    ExpectGeometry(fixture.At(L"A"), 7, 8, 144, 72);
    ExpectGeometry(fixture.At(L"B"), 5, 6, 144, 144);
}

TEST(LayoutGeometry, NodesWithoutPositionOrSizeAreSkipped) {
    VLayoutFixture fixture;
    fixture.Read(
        "digraph {\n\tNoPos [width=1, height=1];\n\tNoComma [pos=\"12\", width=1, height=1];\n"
        "\tNoWidth [pos=\"1,2\", height=1];\n\tNoHeight [pos=\"1,2\", width=1];\n}\n");
    EXPECT_TRUE(fixture.lumivar.mNodeGeometry.empty());
}

TEST(LayoutGeometry, OutOfRangeNumbersAreClamped) {
    VLayoutFixture fixture;
    fixture.lumivar.mDpi = 96;
    fixture.Read("digraph {\n\tA [pos=\"99999999999,-99999999999\", width=1e300, height=nan];\n}\n");
    ExpectGeometry(fixture.At(L"A"), 2147483647, -2147483647 - 1, 2147483647, 0);
}

// The tool writes coordinates of 100000 points and more with an exponent.
TEST(LayoutGeometry, CoordinatesInExponentNotation) {
    VLayoutFixture fixture;
    fixture.lumivar.mDpi = 72;
    fixture.Read(
        "digraph {\n\tA [pos=\"7.0485e+05,1.5E5\", width=1, height=1];\n"
        "\tB [pos=\"-2.5e+05,12e-1\", width=1, height=1];\n}\n");
    ExpectGeometry(fixture.At(L"A"), 704850, 150000, 72, 72);
    ExpectGeometry(fixture.At(L"B"), -250000, 1, 72, 72);
}

TEST(LayoutGeometry, RealToolOutputOfAVeryWideDrawing) {
    NTestEnvironment::RequireDot();
    NTestEnvironment::VScratchDir dir("wide");
    const std::filesystem::path input = dir.Path() / "wide.dot";
    NTestEnvironment::WriteFile(input, "digraph {\n\"Wide\" [shape=box, width=1500, fixedsize=true];\n\"Next\";\n}\n");
    const auto output = NTestEnvironment::RunProgram({"dot", "-q", "-Tdot", input.string()});
    ASSERT_TRUE(output.has_value());
    ASSERT_NE(output->find("e+05"), std::string::npos) << *output;
    VLayoutFixture fixture;
    fixture.lumivar.mDpi = 72;
    fixture.Read(*output);
    EXPECT_EQ(fixture.At(L"Wide").x, 54000);
    EXPECT_GT(fixture.At(L"Next").x, 108000);
}

// The margin around the drawing: the graph's pad in inches, one value for
// both directions or "x,y"; 4 points when the output names none.
TEST(LayoutGeometry, PadOfTheLayoutOutput) {
    struct VCase {
        const char* graph;
        double padX;
        double padY;
    };
    for (const VCase& c : {VCase{"bb=\"0,0,10,20\"", 4.0, 4.0}, VCase{"bb=\"0,0,10,20\", pad=1", 72.0, 72.0},
                           VCase{"bb=\"0,0,10,20\", pad=\"0.5,2\"", 36.0, 144.0}}) {
        SCOPED_TRACE(c.graph);
        VLayoutFixture fixture;
        fixture.Read(std::string("digraph {\n\tgraph [") + c.graph + "];\n}\n");
        ASSERT_TRUE(fixture.lumivar.mLayoutFrame.has_value());
        EXPECT_DOUBLE_EQ(fixture.lumivar.mLayoutFrame->padX, c.padX);
        EXPECT_DOUBLE_EQ(fixture.lumivar.mLayoutFrame->padY, c.padY);
    }
}

TEST(LayoutGeometry, EmptyOutputAddsNothing) {
    for (const std::string text : {"", "digraph {", "digraph {\n}\n"}) {
        VLayoutFixture fixture;
        fixture.Read(text);
        EXPECT_TRUE(fixture.lumivar.mNodeGeometry.empty());
        EXPECT_FALSE(fixture.lumivar.mLayoutFrame.has_value());
    }
}

// A tool that ends well and writes nothing: the output file the component
// made before the run stays empty, the table keeps what it had, and both
// files are still deleted. ("rem" is the Windows interpreter's command that
// does nothing and succeeds.)
TEST(LayoutRun, EmptyOutputKeepsTheTable) {
    VLayoutFixture fixture;
    NTestEnvironment::VRenderEnvironment environment("layout");
    VLumivarImpl lumivar(NTestEnvironment::kInterpreterIsTheSystems ? L"rem" : L"true", *fixture.doc.pVariant,
                         *fixture.doc.doc->StateGroups().front());
    lumivar.mNodeGeometry[L"Old"] = NodeGeometry{1, 2, 3, 4};
    EXPECT_TRUE(lumivar.CalculateLayout());
    ASSERT_EQ(lumivar.mNodeGeometry.size(), 1u);
    ExpectGeometry(lumivar.mNodeGeometry.at(L"Old"), 1, 2, 3, 4);
    EXPECT_FALSE(std::filesystem::exists(environment.TempDir() / "tempCalcFile.tmp"));
    // The DOT file was written anew and is still there for DeleteDotFile.
    EXPECT_TRUE(std::filesystem::exists(environment.TempDir() / "tempDotFile.tmp"));
    EXPECT_TRUE(lumivar.DeleteDotFile());
    EXPECT_FALSE(std::filesystem::exists(environment.TempDir() / "tempDotFile.tmp"));
}

// A layout output file that cannot be made (a directory in its place): no
// layout run, nothing deleted, false, and one entry naming the file, with
// the code hosts tell it by.
TEST(LayoutRun, OutputThatCannotBeMadeRunsNoLayout) {
    VLayoutFixture fixture;
    NTestEnvironment::VRenderEnvironment environment("layout");
    std::filesystem::create_directory(environment.TempDir() / "tempCalcFile.tmp");
    VLumivarImpl lumivar(L"dot", *fixture.doc.pVariant, *fixture.doc.doc->StateGroups().front());
    lumivar.mNodeGeometry[L"Old"] = NodeGeometry{1, 2, 3, 4};
    NTestEnvironment::VLogCapture log;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(lumivar.CalculateLayout());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].code, 5u);
    EXPECT_EQ(log.Entries()[0].level, Logging::Error);
    EXPECT_THAT(log.Entries()[0].text, ::testing::HasSubstr(L"tempCalcFile.tmp"));
    EXPECT_EQ(lumivar.mNodeGeometry.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(environment.TempDir() / "tempCalcFile.tmp"));
}

}  // namespace

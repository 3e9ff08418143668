// The DOT document and the temporary file it is written to.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Files.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"
#include "tests/support/Text.h"
#include "tests/visualizer/WalkFixture.h"

using NTestEnvironment::ReadFile;
using NTestEnvironment::VScopedEnv;
using NTestEnvironment::VScratchDir;

namespace {

// Sends the temporary file to a directory of its own. The visualizer is requested with For after
// this object is complete, so the variable is already set when the directory is looked up.
struct VDotFileFixture : VWalkFixture {
    // Has to stay above tmpdir, whose initializer uses its path; members are initialized in order
    // of declaration.
    VScratchDir temp{"dotfile"};
    VScopedEnv tmpdir{NTestEnvironment::kTempDirVariable, temp.Path().string()};
    std::filesystem::path DotFile() const { return temp.Path() / "tempDotFile.tmp"; }
};

struct VDocumentCase {
    const char* title;
    int dpi;
    // Empty leaves out both the node and the edge line. Otherwise quotes and backslashes are
    // escaped in both.
    std::wstring font;
    // Bytes and not wide characters, because it is compared with the file's content. The 27 bytes
    // of the first row are 23 for the opening line, two line ends, the brace and a last line end.
    std::string expected;
};

// Reports name the row instead of dumping its bytes.
void PrintTo(const VDocumentCase& row, std::ostream* pOut) {
    *pOut << row.title;
}

class DotDocument : public ::testing::TestWithParam<VDocumentCase> {};

TEST_P(DotDocument, FrameIsWrittenByteForByte) {
    VDotFileFixture fixture;
    // A group without states adds no statements, so the frame is all that is written.
    VLumivarImpl& lumivar = fixture.For(fixture.doc.AddGroup(L"Empty", {}));
    // Written as it is, even when 0 or negative; the last two rows fix this.
    lumivar.mDpi = GetParam().dpi;
    lumivar.mFontName = GetParam().font;
    ASSERT_TRUE(lumivar.WriteDotFile());
    EXPECT_EQ(ReadFile(fixture.DotFile()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DotDocument,
    ::testing::Values(
        VDocumentCase{"Empty27Bytes", 96, L"", "digraph {graph [dpi=96]\n\n}\n"},
        VDocumentCase{"Font", 96, L"Arial",
                      "digraph {graph [dpi=96]\n\nnode [fontname =\"Arial\"];\nedge [fontname =\"Arial\"];\n}\n"},
        VDocumentCase{"FontIsEscaped", 72, L"My \"Font\"\\",
                      "digraph {graph [dpi=72]\n\nnode [fontname =\"My \\\"Font\\\"\\\\\"];"
                      "\nedge [fontname =\"My \\\"Font\\\"\\\\\"];\n}\n"},
        VDocumentCase{"ZeroDpi", 0, L"", "digraph {graph [dpi=0]\n\n}\n"},
        VDocumentCase{"NegativeDpi", -5, L"", "digraph {graph [dpi=-5]\n\n}\n"}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(DotFile, NodesThenEdgesInTheFrame) {
    VDotFileFixture fixture;
    Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"G", {L"A", L"B"});
    fixture.doc.AddService(fixture.doc.AddInstance(L"I"), L"S", group, {{L"A", L"B"}});
    VLumivarImpl& lumivar = fixture.For(group);
    lumivar.mDpi = 96;
    ASSERT_TRUE(lumivar.WriteDotFile());
    // Node statements follow one another without a line end, while each edge starts with its own.
    // The group's first state is the bold one. The full style quotes its label, unlike the compact
    // one.
    EXPECT_EQ(ReadFile(fixture.DotFile()),
              "digraph {graph [dpi=96]\n"
              "\"A\" [fontcolor = \"black\" color = \"black\" style =\"bold\"]"
              "\"B\" [fontcolor = \"black\" color = \"black\" ]"
              "\n\"A\" -> \"B\" [arrowhead=normal label=\"10\" color = black fontcolor = black fontsize =\"8\"]"
              "\n}\n");
}

// A service's alternative transitions are for checks and the matrix; the
// chart draws its first transition from each state only, so the DOT stays
// byte for byte what it is without them.
TEST(DotFile, AlternativeTransitionsLeaveTheDocumentAsItIs) {
    // Each call builds a new model and directory, so the two documents can differ only through the
    // alternatives.
    const auto dot = [](bool withAlternatives) {
        VDotFileFixture fixture;
        Kelmar::VStateGroup& group = fixture.doc.AddGroup(L"Security", {L"Locked", L"SeedSent", L"Unlocked"});
        Kelmar::VService& sendKey =
            fixture.doc.AddService(fixture.doc.AddInstance(L"SendKey"), L"S", group, {{L"SeedSent", L"Unlocked"}});
        if (withAlternatives) {
            Kelmar::VStateManager& manager = sendKey.Transitions().StateManager(group);
            manager.AddAlternativeTransition(fixture.doc.State(group, L"SeedSent"), fixture.doc.State(group, L"Locked"),
                                             L"KeyAccepted = 0");
            // An alternative without a condition that leads back to its own source, next to the
            // conditional one above.
            manager.AddAlternativeTransition(fixture.doc.State(group, L"SeedSent"),
                                             fixture.doc.State(group, L"SeedSent"), L"");
        }
        VLumivarImpl& lumivar = fixture.For(group);
        lumivar.mDpi = 96;
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // lambda that returns a string.
        EXPECT_TRUE(lumivar.WriteDotFile());
        return ReadFile(fixture.DotFile());
    };
    const std::string plain = dot(false);
    // Makes sure the drawing has the ordinary edge, so that the comparison below cannot pass on
    // two empty documents.
    EXPECT_NE(plain.find("\"SeedSent\" -> \"Unlocked\""), std::string::npos) << plain;
    EXPECT_EQ(dot(true), plain);
}

TEST(DotFile, TextIsAlwaysUtf8) {
    struct VCase {
        std::wstring name;
        std::string bytes;
    };
    // The cases cover characters of two, three and four bytes. The last is a surrogate pair, D83D
    // DE97, which must be joined into U+1F697 before it is encoded. The first byte string is split
    // because the letter e would otherwise be read as part of the hexadecimal escape.
    for (const VCase& c :
         {VCase{L"Gr\u00fc\u00dfe \u20ac",
                "Gr\xC3\xBC\xC3\x9F"
                "e \xE2\x82\xAC"},
          VCase{L"\u03a9 und \u00fc", "\xCE\xA9 und \xC3\xBC"}, VCase{L"\xD83D\xDE97", "\xF0\x9F\x9A\x97"}}) {
        VDotFileFixture fixture;
        VLumivarImpl& lumivar = fixture.For(fixture.doc.AddGroup(L"G", {c.name}));
        ASSERT_TRUE(lumivar.WriteDotFile());
        const std::string file = ReadFile(fixture.DotFile());
        EXPECT_NE(file.find("\"" + c.bytes + "\" [fontcolor"), std::string::npos) << file;
        // A search backwards from position 0 can match only at the very start, so a byte-order
        // mark before the text would make it fail.
        EXPECT_NE(file.rfind("digraph {", 0), std::string::npos) << "no byte-order mark";
    }
}

TEST(DotFile, ExistingFileIsReplacedWhole) {
    VDotFileFixture fixture;
    // Far longer than the new document's 27 bytes, so any remains of the old content would show.
    NTestEnvironment::WriteFile(fixture.DotFile(), std::string(1000, 'x'));
    VLumivarImpl& lumivar = fixture.For(fixture.doc.AddGroup(L"Empty", {}));
    lumivar.mDpi = 96;
    ASSERT_TRUE(lumivar.WriteDotFile());
    EXPECT_EQ(ReadFile(fixture.DotFile()), "digraph {graph [dpi=96]\n\n}\n");
}

TEST(DotFile, MissingDirectoryFailsAndKeepsTheStatements) {
    VDotFileFixture fixture;
    VLumivarImpl& lumivar = fixture.For(fixture.doc.AddGroup(L"G", {L"A"}));
    // Ends in a slash because the file name is appended to this string directly.
    lumivar.mTempDir = NTestEnvironment::Wide((fixture.temp.Path() / "missing").string() + "/");
    EXPECT_FALSE(lumivar.WriteDotFile());
    EXPECT_FALSE(std::filesystem::exists(fixture.temp.Path() / "missing"));
    // The statements are built before the file is opened, so they are still there after the
    // failure.
    EXPECT_NE(lumivar.mNodes.find(L"\"A\""), std::wstring::npos);
}

TEST(DotFile, NoTemporaryDirectoryWritesNothingAnywhere) {
    VDotFileFixture fixture;
    VScratchDir cwd("cwd");
    const std::filesystem::path previous = std::filesystem::current_path();
    // With an empty directory the bare file name would be relative to the current directory.
    // Working in an empty scratch directory makes such a stray file visible.
    std::filesystem::current_path(cwd.Path());
    VLumivarImpl& lumivar = fixture.For(fixture.doc.AddGroup(L"G", {L"A"}));
    lumivar.mTempDir.clear();
    const bool written = lumivar.WriteDotFile();
    // Restored before the checks and before cwd goes out of scope, so that neither the other tests
    // nor the end of the scratch directory meet the changed directory.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(written);
    EXPECT_TRUE(cwd.FileNames().empty());
}

}  // namespace

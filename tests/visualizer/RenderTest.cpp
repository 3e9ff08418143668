// Whole renderings with the real layout tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScopedEnv.h"
#include "tests/visualizer/RenderFixture.h"

using NTestEnvironment::ReadFile;
using NTestEnvironment::VLogCapture;
using NTestEnvironment::VScopedEnv;
using NTestEnvironment::Wide;

namespace {

// Eight bytes, compared below with the first eight of an image file. An empty file gives an empty
// substr(0, 8), so the comparison fails without throwing.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// Width and height of a PNG image, from its header.
std::pair<int, int> PngSize(const std::string& png) {
    // Reads four bytes as one big-endian number, the byte order of PNG: 00 00 01 2C gives 300. The
    // casts to unsigned char keep a byte of 0x80 or more from being sign-extended and spoiling the
    // higher bits.
    auto big = [&png](std::size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    // The signature takes 8 bytes, and the length and type of the header chunk take 4 each, so the
    // width starts at byte 16 and the height at byte 20. The text must hold at least 24 bytes.
    return {big(16), big(20)};
}

// The order of construction matters. The base class sets up the temporary directory first, because
// the visualizer takes it over into mTempDir when it is constructed. The chain document comes
// before the visualizer, whose initializer dereferences its pointers.
struct VChainRender : VRenderFixture {
    NSampleDocs::VChainDoc chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar{L"dot", *chain.pVariant, *chain.pSession};

    // Renders with the plain options: no font name, language 0 for the document's default,
    // unqualified labels, no state manager and no selected service. OptionsOfTheLastCallAreStored
    // shows where each of these arguments ends up.
    bool Render(const std::string& file, const wchar_t* format, int dpi = 96) {
        return lumivar.Render(WideOutput(file).c_str(), format, dpi, L"", 0, false, nullptr, nullptr);
    }
};

TEST(Render, PngAndSvgWithGeometryOfEveryNode) {
    NTestEnvironment::RequireDot();
    VChainRender fixture;
    // The expected values come from a separate run of the tool on the same DOT text, so no
    // coordinates are fixed here that another release of the tool might lay out differently.
    // DotText removes the file it wrote, which keeps the later check for leftovers meaningful.
    const nlohmann::json tool = fixture.ToolJson(VRenderFixture::DotText(fixture.lumivar));
    // ToolJson gives a null value when the tool fails. contains() is false for that, so the test
    // stops here, before the const lookups below that need the keys to exist.
    ASSERT_TRUE(tool.contains("objects"));

    ASSERT_TRUE(fixture.Render("chain.png", L"png"));
    const std::string png = ReadFile(fixture.Output("chain.png"));
    ASSERT_EQ(png.substr(0, 8), kPngSignature);
    // The drawing's bounding box plus a 4-point margin on each side.
    double right = 0;
    double top = 0;
    // The literal "0,0," must match too: the result is 2 only if the box starts at the origin,
    // which lets its upper right corner serve as the drawing's size.
    ASSERT_EQ(std::sscanf(tool["bb"].get<std::string>().c_str(), "0,0,%lf,%lf", &right, &top), 2);
    const auto [width, height] = PngSize(png);
    // Points are 1/72 inch, so a box 110 points wide gives (110 + 8) * 96 / 72 = 157.3 pixels. The
    // tolerance of one pixel covers the rounding to whole pixels.
    EXPECT_NEAR(width, (right + 8) * 96 / 72, 1.0);
    EXPECT_NEAR(height, (top + 8) * 96 / 72, 1.0);

    ASSERT_EQ(fixture.lumivar.mNodeGeometry.size(), 3u);
    for (const nlohmann::json& object : tool["objects"]) {
        const std::wstring name = Wide(object["name"].get<std::string>());
        SCOPED_TRACE(object["name"].get<std::string>());
        // Checked before at(), which would throw for an unknown name instead of reporting the node
        // named by the trace.
        ASSERT_EQ(fixture.lumivar.mNodeGeometry.count(name), 1u);
        const NodeGeometry& geometry = fixture.lumivar.mNodeGeometry.at(name);
        double x = 0;
        double y = 0;
        ASSERT_EQ(std::sscanf(object["pos"].get<std::string>().c_str(), "%lf,%lf", &x, &y), 2);
        // Positions stay in points whatever the resolution and lose their fraction: 55.245 is
        // stored as 55.
        EXPECT_EQ(geometry.x, static_cast<int>(x));
        EXPECT_EQ(geometry.y, static_cast<int>(y));
        // Sizes are given in inches and stored in pixels, truncated rather than rounded: 1.1
        // inches at 96 dpi is 105.6 and is stored as 105.
        EXPECT_EQ(geometry.width, static_cast<int>(96 * std::stod(object["width"].get<std::string>())));
        EXPECT_EQ(geometry.height, static_cast<int>(96 * std::stod(object["height"].get<std::string>())));
    }
    // The lock file stays behind after a rendering by design of this check; the DOT file and the
    // layout output must be gone.
    EXPECT_TRUE(fixture.environment.HoldsOnlyTheLockFile()) << "temporary files left behind";

    ASSERT_TRUE(fixture.Render("chain.svg", L"svg"));
    const std::string svg = ReadFile(fixture.Output("chain.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The surrounding > and </text> make this match the entire content of a text element, not a
    // part of a longer label.
    EXPECT_NE(svg.find(">Programming</text>"), std::string::npos);
    EXPECT_NE(svg.find(">10 03</text>"), std::string::npos);
    EXPECT_TRUE(fixture.environment.HoldsOnlyTheLockFile());
}

TEST(Render, PathsWithBlanksReachTheToolWhole) {
    NTestEnvironment::RequireDot();
    // Both directories have blanks in their names, so the input path and the output path each have
    // to arrive quoted. The image proves it for the first command, the three geometry entries for
    // the layout run.
    NTestEnvironment::VRenderEnvironment environment("temp with blanks ");
    NTestEnvironment::VScratchDir output("out dir ");
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    const std::filesystem::path image = output.Path() / "my image.png";
    ASSERT_TRUE(lumivar.Render(Wide(image.string()).c_str(), L"png", 72, L"", 0, false, nullptr, nullptr));
    EXPECT_EQ(ReadFile(image).substr(0, 8), kPngSignature);
    EXPECT_EQ(lumivar.mNodeGeometry.size(), 3u);
    EXPECT_TRUE(environment.HoldsOnlyTheLockFile()) << ::testing::PrintToString(environment.TempFileNames());
}

// A layout tool named by a quoted path with a blank, as one installed under
// "Program Files" is named: the echoed command is the tool's text as given,
// and the tool runs.
TEST(Render, AQuotedToolPathWithABlankRuns) {
    NTestEnvironment::RequireDot();
    NTestEnvironment::VRenderEnvironment environment;
    NTestEnvironment::VScratchDir tools("tools");
    const std::filesystem::path tool =
        tools.Path() / "Graphviz x" / "bin" / NTestEnvironment::FindOnPath("dot").filename();
    // The copy keeps the file name found on the path, including an extension where the system
    // needs one to run it.
    std::filesystem::create_directories(tool.parent_path());
    std::filesystem::copy_file(NTestEnvironment::FindOnPath("dot"), tool);
    // The quotes belong to the tool's name as the host passes it. The component adds none of its
    // own, as the bare dot at the start of the command lines in the next test shows.
    const std::wstring quotedTool = L"\"" + Wide(tool.string()) + L"\"";
    NTestEnvironment::VScratchDir output("out");
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(quotedTool.c_str(), *chain.pVariant, *chain.pSession);
    const std::filesystem::path image = output.Path() / "chain.png";
    VLogCapture log;
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(lumivar.Render(Wide(image.string()).c_str(), L"png", 72, L"", 0, false, nullptr, nullptr));
    const std::string echoed = ::testing::internal::GetCapturedStdout();
    // Compares the echo up to the first option. If the option were missing, find would give npos,
    // substr would return the entire echo and the comparison would fail.
    EXPECT_EQ(echoed.substr(0, echoed.find(" -Tpng")), NTestEnvironment::Utf8(quotedTool));
    EXPECT_EQ(ReadFile(image).substr(0, 8), kPngSignature);
    EXPECT_EQ(lumivar.mNodeGeometry.size(), 3u);
    // The message indexes the first entry, which is sound because gtest evaluates the streamed
    // text only when the check fails, and then there is an entry.
    EXPECT_TRUE(log.Entries().empty()) << NTestEnvironment::Utf8(log.Entries()[0].text);
}

// The four command lines of one rendering, in their order, as echoed.
TEST(Render, TheFourCommandLinesReadExactly) {
    NTestEnvironment::RequireDot();
    VChainRender fixture;
    // mTempDir ends with a separator, so the file names are appended to it directly.
    const std::string temp = NTestEnvironment::Utf8(fixture.lumivar.mTempDir);
    const std::string image = fixture.Output("c.png").string();
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(fixture.Render("c.png", L"png"));
    // The order is part of the contract: both tool runs read the DOT file, so it is deleted last,
    // and the layout output is deleted once it has been read.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "dot -Tpng -o\"" + image + "\" \"" + temp +
                                                            "tempDotFile.tmp\"\n"
                                                            "dot -q -Tdot -o\"" +
                                                            temp + "tempCalcFile.tmp\" \"" + temp +
                                                            "tempDotFile.tmp\"\n"
                                                            "del \"" +
                                                            temp +
                                                            "tempCalcFile.tmp\"\n"
                                                            "del \"" +
                                                            temp + "tempDotFile.tmp\"\n");
}

TEST(Render, NonAsciiNamesAreDrawnAndFound) {
    NTestEnvironment::RequireDot();
    VRenderFixture fixture;
    NSampleDocs::VDoc doc = NSampleDocs::MakeEmptyDoc();
    // Escapes keep the source in ASCII. The name mixes characters that take two bytes in UTF-8 (C3
    // BC, C3 9F) with one that takes three (E2 82 AC).
    const std::wstring name = L"Gr\u00fc\u00dfe \u20ac";
    Kelmar::VStateGroup& group = doc.AddGroup(L"G", {name, L"\u03a9mega"});
    doc.AddService(doc.AddInstance(L"I"), L"S", group, {{name, L"\u03a9mega"}});
    VLumivarImpl lumivar(L"dot", *doc.pVariant, group);

    ASSERT_TRUE(lumivar.Render(fixture.WideOutput("utf8.svg").c_str(), L"svg", 72, L"", 0, false, nullptr, nullptr));
    // The literal is split after \x9F because the following e is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    EXPECT_NE(ReadFile(fixture.Output("utf8.svg"))
                  .find(">Gr\xC3\xBC\xC3\x9F"
                        "e \xE2\x82\xAC</text>"),
              std::string::npos);
    // The hit test below relies on this second run at 72 dpi, whose geometry and frame are the
    // ones left in the visualizer.
    ASSERT_TRUE(lumivar.Render(fixture.WideOutput("utf8.png").c_str(), L"png", 72, L"", 0, false, nullptr, nullptr));
    EXPECT_EQ(ReadFile(fixture.Output("utf8.png")).substr(0, 8), kPngSignature);

    ASSERT_EQ(lumivar.mNodeGeometry.count(name), 1u);
    const NodeGeometry& geometry = lumivar.mNodeGeometry.at(name);
    ASSERT_TRUE(lumivar.mLayoutFrame.has_value());
    // The node's centre in image pixels at 72 dpi: one point each.
    const int x = static_cast<int>(geometry.x - lumivar.mLayoutFrame->left + 4);
    // DOT counts y upwards from the bottom, the image downwards from the top, so y is subtracted
    // from the frame's top. With a top of 198 and a node at 180 the pixel row is 198 - 180 + 4 =
    // 22.
    const int y = static_cast<int>(lumivar.mLayoutFrame->top - geometry.y + 4);
    Kelmar::VState* pState = lumivar.GetStateAt(x, y);
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(std::wstring(pState->GetName(NSampleDocs::kEnglish)), name);
}

TEST(Render, OptionsOfTheLastCallAreStored) {
    VChainRender fixture;
    Kelmar::VStateManager& manager = fixture.chain.pToExtended->Transitions().StateManager(*fixture.chain.pSession);
    // No image is looked at here, so the real layout tool is not needed. Render's result does not
    // depend on the tool's success either, as MissingLayoutToolKeepsGeometryAndLeavesNoImage
    // shows.
    fixture.lumivar.mLayoutTool = L"true";
    ASSERT_TRUE(fixture.lumivar.Render(fixture.WideOutput("a.png").c_str(), L"png", 150, L"Serif", NSampleDocs::kGerman,
                                       true, &manager, fixture.chain.pToExtended));
    EXPECT_EQ(fixture.lumivar.mDpi, 150);
    EXPECT_EQ(fixture.lumivar.mFontName, L"Serif");
    EXPECT_EQ(fixture.lumivar.mLanguageId, NSampleDocs::kGerman);
    EXPECT_TRUE(fixture.lumivar.mQualifiedLabels);
    EXPECT_EQ(fixture.lumivar.mpStateManager, &manager);
    EXPECT_EQ(fixture.lumivar.mpSelectedService, fixture.chain.pToExtended);

    // The second call passes plain values for everything set above, to show that options are
    // replaced as a set and nothing lingers from the previous call.
    ASSERT_TRUE(
        fixture.lumivar.Render(fixture.WideOutput("a.png").c_str(), L"png", 72, L"", 0, false, nullptr, nullptr));
    EXPECT_EQ(fixture.lumivar.mDpi, 72);
    EXPECT_TRUE(fixture.lumivar.mFontName.empty());
    EXPECT_EQ(fixture.lumivar.mLanguageId, NSampleDocs::kEnglish);  // the document's default
    EXPECT_FALSE(fixture.lumivar.mQualifiedLabels);
    EXPECT_EQ(fixture.lumivar.mpStateManager, nullptr);
    EXPECT_EQ(fixture.lumivar.mpSelectedService, nullptr);
}

TEST(Render, UnusableTemporaryDirectoryRunsNothing) {
    VChainRender fixture;
    // An entry from an imagined earlier run; it must survive, since a rendering that fails this
    // early has no new geometry to offer.
    fixture.lumivar.mNodeGeometry[L"Old"] = NodeGeometry{1, 2, 3, 4};
    // A file where the directory should be cannot be written into, not even
    // by a superuser.
    const std::filesystem::path notADirectory = fixture.output.AddFile("not-a-directory");
    // Three unusable values: a directory that does not exist, a plain file used as a directory,
    // and an empty text.
    for (const std::wstring& tempDir : {Wide((fixture.environment.TempDir() / "missing").string() + "/"),
                                        Wide(notADirectory.string() + "/"), std::wstring()}) {
        fixture.lumivar.mTempDir = tempDir;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(fixture.Render("none.png", L"png"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "a command was run";
        EXPECT_FALSE(std::filesystem::exists(fixture.Output("none.png")));
        EXPECT_EQ(fixture.lumivar.mNodeGeometry.size(), 1u);
    }
}

// The command lines a rendering echoed, one per line, with the temporary
// directory written as TEMP/ and the output directory as OUT/ (also where
// the system's separator is another).
std::vector<std::string> EchoedCommands(const VChainRender& fixture, const std::string& echoed) {
    std::vector<std::string> lines;
    std::string rest = echoed;
    // Appending an empty component gives the path a trailing separator, so the separator is
    // replaced together with the directory.
    const std::string temp = (fixture.environment.TempDir() / "").string();
    const std::string out = (fixture.output.Path() / "").string();
    // Takes one line per round and cuts it off the rest, so the next search can start at the
    // beginning again. Text after the last line feed is dropped.
    for (std::size_t end = rest.find('\n'); end != std::string::npos; end = rest.find('\n')) {
        std::string line = rest.substr(0, end);
        rest.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        for (const auto& [from, to] : {std::pair{temp, "TEMP/"}, std::pair{out, "OUT/"}}) {
            // Repeats because a command can name the same directory twice, as the layout command
            // does. It ends because the replacement does not contain the path searched for.
            for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from)) {
                line.replace(at, from.size(), to);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// A layout tool that cannot run: the image command, the layout command and
// the removal of the DOT file, and nothing else; the layout output file the
// component made for the tool is gone again, and the run reports its failure.
TEST(Render, MissingLayoutToolKeepsGeometryAndLeavesNoImage) {
    VChainRender fixture;
    fixture.lumivar.mLayoutTool = L"no-such-layout-tool";
    fixture.lumivar.mNodeGeometry[L"Old"] = NodeGeometry{1, 2, 3, 4};
    VLogCapture log;
    ::testing::internal::CaptureStdout();
    // True although both tool runs fail: Render does not report a failed command through its
    // result, so a host has to look at the log or for the image.
    EXPECT_TRUE(fixture.Render("none.png", L"png"));
    const std::vector<std::string> expected = {
        "no-such-layout-tool -Tpng -o\"OUT/none.png\" \"TEMP/tempDotFile.tmp\"",
        "no-such-layout-tool -q -Tdot -o\"TEMP/tempCalcFile.tmp\" \"TEMP/tempDotFile.tmp\"",
        "del \"TEMP/tempDotFile.tmp\""};
    EXPECT_EQ(EchoedCommands(fixture, ::testing::internal::GetCapturedStdout()), expected);
    // One entry per failed command, none for the output it did not write.
    ASSERT_EQ(log.Entries().size(), 2u);
    // Code 2 stands here for a command that the interpreter took and that failed; the next test
    // gets code 1 where the interpreter itself is missing.
    EXPECT_EQ(log.Entries()[0].code, 2u);
    EXPECT_EQ(log.Entries()[1].code, 2u);
    EXPECT_FALSE(std::filesystem::exists(fixture.Output("none.png")));
    ASSERT_EQ(fixture.lumivar.mNodeGeometry.size(), 1u);
    EXPECT_EQ(fixture.lumivar.mNodeGeometry.at(L"Old").width, 3);
    EXPECT_TRUE(fixture.environment.HoldsOnlyTheLockFile());

    // Render has deleted the DOT file, so it is written again before the layout step is called on
    // its own.
    fixture.lumivar.WriteDotFile();
    ::testing::internal::CaptureStdout();
    // The layout step does report the failure that Render passed over above.
    EXPECT_FALSE(fixture.lumivar.CalculateLayout()) << "its output could not be read";
    ::testing::internal::GetCapturedStdout();
}

TEST(Render, MissingInterpreterIsLoggedForEveryCommandAndTheDotFileStays) {
    VChainRender fixture;
    // Takes away the variable that names the command interpreter, so no command can be started,
    // not even the deletion.
    VScopedEnv noComSpec("ComSpec", std::nullopt);
    VLogCapture log;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(fixture.Render("none.png", L"png"));
    // The commands are echoed although none of them runs, so the echo tells what was attempted,
    // not what succeeded.
    const std::vector<std::string> expected = {"dot -Tpng -o\"OUT/none.png\" \"TEMP/tempDotFile.tmp\"",
                                               "dot -q -Tdot -o\"TEMP/tempCalcFile.tmp\" \"TEMP/tempDotFile.tmp\"",
                                               "del \"TEMP/tempDotFile.tmp\""};
    EXPECT_EQ(EchoedCommands(fixture, ::testing::internal::GetCapturedStdout()), expected);
    // The image, the layout run and the removal of the DOT file, none of
    // which could run; so the DOT file stays. The layout output file the
    // component made for the tool it removes itself.
    ASSERT_EQ(log.Entries().size(), 3u);
    for (const Logging::VEntry& entry : log.Entries()) {
        EXPECT_EQ(entry.code, 1u);
    }
    EXPECT_TRUE(std::filesystem::exists(fixture.environment.TempDir() / "tempDotFile.tmp"));
    EXPECT_FALSE(std::filesystem::exists(fixture.environment.TempDir() / "tempCalcFile.tmp"));
    EXPECT_FALSE(std::filesystem::exists(fixture.Output("none.png")));
}

TEST(Render, ArgumentsThatWouldChangeTheCommandLineAreRefused) {
    struct VCase {
        const char* title;
        std::wstring outputSuffix;
        std::wstring format;
    };
    for (const VCase& c :
         {VCase{"quote in path", L"a\".png", L"png"},
          // The Windows interpreter would put the variable's value in its place.
          VCase{"percent in path", L"100%OS%.png", L"png"}, VCase{"lone percent in path", L"100%.png", L"png"},
          VCase{"line feed in path", L"a\n.png", L"png"}, VCase{"carriage return in path", L"a\r.png", L"png"},
          // It would escape the closing quote: the tool would read standard input.
          VCase{"backslash at the end of the path", L"out\\", L"png"},
          VCase{"two backslashes at the end of the path", L"out\\\\", L"png"},
          VCase{"blank in format", L"a.png", L"png -o/tmp/x"}, VCase{"quote in format", L"a.png", L"png\""},
          VCase{"empty format", L"a.png", L""}}) {
        SCOPED_TRACE(c.title);
        // A new fixture for each case, so that the checks for empty directories at the end see the
        // effects of this case alone.
        VChainRender fixture;
        // WideOutput("") ends with a separator, and the suffix is appended as plain text. This way
        // a quote, a line feed or a closing backslash reaches Render unchanged.
        const std::wstring outputFile = fixture.WideOutput("") + c.outputSuffix;
        VLogCapture log;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(fixture.lumivar.Render(outputFile.c_str(), c.format.c_str(), 96, L"", 0, false, nullptr, nullptr));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // A refused path is logged by name; a refused format is the host's own mistake.
        if (c.format == L"png") {
            EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, {L"cannot be passed to the layout tool", outputFile}));
        } else {
            EXPECT_TRUE(log.Entries().empty());
        }
        // Entirely empty, without even the lock file that a finished rendering leaves: the
        // arguments are refused before anything is written.
        EXPECT_TRUE(std::filesystem::is_empty(fixture.environment.TempDir()));
        EXPECT_TRUE(std::filesystem::is_empty(fixture.output.Path()));
    }
}

// The interpreter would expand %OS% inside the quotes (to Windows_NT), and
// the layout tool would look for the DOT file elsewhere.
TEST(Render, TemporaryDirectoryWithAPercentSignIsRefusedAndLogged) {
    NTestEnvironment::VRenderEnvironment environment("100%OS%");
    NTestEnvironment::VScratchDir output("out");
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    // Makes sure the visualizer really took over the directory with the percent signs; otherwise
    // the refusal below could have another cause.
    ASSERT_NE(lumivar.mTempDir.find(L"%OS%"), std::wstring::npos);
    VLogCapture log;
    EXPECT_FALSE(
        lumivar.Render(Wide((output.Path() / "a.png").string()).c_str(), L"png", 96, L"", 0, false, nullptr, nullptr));
    // The output path is harmless here, so the entry names the DOT file, the path that the
    // directory's name spoils.
    EXPECT_TRUE(NTestEnvironment::LoggedOnceWith(log, {L"cannot be passed to the layout tool",
                                                       lumivar.mTempDir + L"tempDotFile.tmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(environment.TempDir()));
    EXPECT_TRUE(std::filesystem::is_empty(output.Path()));
}

TEST(Render, TemporaryDirectoryWithAQuoteIsRefused) {
#if defined(_WIN32)
    // The skip returns from the test at run time; the rest is still compiled on Windows but not
    // executed.
    GTEST_SKIP() << "Windows file names cannot hold a double quote";
#endif
    NTestEnvironment::VRenderEnvironment environment("quote\"");
    NTestEnvironment::VScratchDir output("out");
    auto chain = NSampleDocs::MakeChainDoc();
    VLumivarImpl lumivar(L"dot", *chain.pVariant, *chain.pSession);
    ASSERT_NE(lumivar.mTempDir.find(L'"'), std::wstring::npos);
    // The quote would end the quoted argument early and split the DOT file's path, so the
    // rendering must be refused although the output path itself is fine.
    EXPECT_FALSE(
        lumivar.Render(Wide((output.Path() / "a.png").string()).c_str(), L"png", 96, L"", 0, false, nullptr, nullptr));
    EXPECT_TRUE(std::filesystem::is_empty(environment.TempDir()));
    EXPECT_TRUE(std::filesystem::is_empty(output.Path()));
}

}  // namespace

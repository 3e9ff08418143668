// lumivar render on the examples and on small documents: the images, the
// answers of --at at the layout tool's own node positions, the options as
// they reach the drawing, and the cases where no image comes out.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/cli/CliFixture.h"
#include "tests/cli/ImageGeometry.h"
#include "tests/support/Files.h"
#include "tests/support/RenderEnvironment.h"

namespace {

using nlohmann::json;

// Reads the documents and gives the tests their expected values independently of the program.
// Malformed JSON throws, which GoogleTest reports as a failure of the running test.
json ReadJson(const std::string& file) {
    return json::parse(NTestEnvironment::ReadFile(file));
}

// A name of the description format in one language: the text of that
// language, else of the default one, else the text for all; no name is the id.
std::string NameIn(const json& element, unsigned int language, unsigned int defaultLanguage) {
    // Only a missing name falls back to the id.
    if (!element.contains("name")) {
        return element.at("id").get<std::string>();
    }
    const json& name = element.at("name");
    // A plain string is one text for all languages, so the language asked for does not matter.
    if (name.is_string()) {
        return name.get<std::string>();
    }
    // The keys are language numbers written as text. With {"1033": "Extended", "1031":
    // "Erweitert"} and default 1033, language 1031 gives Erweitert, and 1036 finds no key and
    // falls back to Extended.
    for (const unsigned int id : {language, defaultLanguage}) {
        if (name.contains(std::to_string(id))) {
            return name.at(std::to_string(id)).get<std::string>();
        }
    }
    // A name object that has neither language gives an empty text, not the id.
    return "";
}

// The document's own setting wins, else its first language counts, and 0 stands for a document
// without languages. The order of the languages array therefore matters when defaultLanguage is
// missing.
unsigned int DefaultLanguage(const json& doc) {
    if (doc.contains("defaultLanguage")) {
        return doc.at("defaultLanguage").get<unsigned int>();
    }
    return doc.at("languages").empty() ? 0 : doc.at("languages").at(0).at("id").get<unsigned int>();
}

// Serves both as the argument of --at and as the start of the expected answer line, so the two
// cannot differ in form.
std::string PixelText(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}

const char* const kExamples[] = {"body-controller.json", "engine-controller.json", "seat-module-greek.json"};

class VExampleTest : public VCliTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { NTestEnvironment::RequireDot(); }

    // Draws the document's first variant only. No --format is passed, so the extension of the
    // output chooses the format. Callers may append further options to the list.
    std::vector<std::string> DrawArgs(const json& doc, const std::string& group, const std::string& output) const {
        return {"render",
                Example(GetParam()),
                "-o",
                output,
                "--variant",
                doc.at("variants").at(0).at("id").get<std::string>(),
                "--state-group",
                group};
    }
};

TEST_P(VExampleTest, DrawsEveryStateGroupAsPngAndSvg) {
    const json doc = ReadJson(Example(GetParam()));
    // An example without groups would skip the loop and pass without checking anything.
    ASSERT_FALSE(doc.at("stateGroups").empty());
    for (const json& group : doc.at("stateGroups")) {
        const std::string id = group.at("id").get<std::string>();
        SCOPED_TRACE(id);

        // The layout tool's JSON of the same drawing supplies the node count and the image size
        // against which the PNG is checked.
        const VCliResult layout = Run(DrawArgs(doc, id, WorkFile("layout.json")));
        ASSERT_EQ(layout.mStatus, 0) << layout.mErr;
        // Must match the resolution of the drawing: no --dpi is passed, and the default is 96.
        const VDrawing drawing = ReadDrawing(NTestEnvironment::ReadFile(WorkFile("layout.json")), 96);
        EXPECT_EQ(drawing.mNodes.size(), group.at("states").size());

        const VCliResult png = Run(DrawArgs(doc, id, WorkFile("graph.png")));
        ASSERT_EQ(png.mStatus, 0) << png.mErr;
        const std::optional<VImageSize> size = PngSize(NTestEnvironment::ReadFile(WorkFile("graph.png")));
        ASSERT_TRUE(size.has_value()) << "not a PNG";
        // Two pixels of tolerance leave room for rounding between the size computed from the
        // layout and that of the image.
        EXPECT_NEAR(size->mWidth, drawing.mImage.mWidth, 2);
        EXPECT_NEAR(size->mHeight, drawing.mImage.mHeight, 2);

        const VCliResult svg = Run(DrawArgs(doc, id, WorkFile("graph.svg")));
        ASSERT_EQ(svg.mStatus, 0) << svg.mErr;
        const std::string svgText = NTestEnvironment::ReadFile(WorkFile("graph.svg"));
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(svgText.rfind("<?xml", 0), 0u);
        EXPECT_NE(svgText.find("<svg"), std::string::npos);
        // The closing tag shows that the file was not cut short.
        EXPECT_NE(svgText.find("</svg>"), std::string::npos);
        EXPECT_EQ(TempEntries(), std::set<std::string>{});  // the process's own directory went with it
    }
}

// For every state group and language: the layout tool's JSON output of the
// same drawing gives each node's box in image pixels; --at at its centre and
// just inside its corners names that node's state in that language, and the
// image's corner pixel names none.
TEST_P(VExampleTest, AtNodeCentresNamesTheirStatesInEveryLanguage) {
    const json doc = ReadJson(Example(GetParam()));
    const unsigned int defaultLanguage = DefaultLanguage(doc);
    // Language 0 asks for the document's default, so the loop covers the default once through 0
    // and again under its own number if it is listed.
    std::vector<unsigned int> languages{0};
    for (const json& language : doc.at("languages")) {
        languages.push_back(language.at("id").get<unsigned int>());
    }
    for (const json& group : doc.at("stateGroups")) {
        for (const unsigned int language : languages) {
            const std::string groupId = group.at("id").get<std::string>();
            SCOPED_TRACE(groupId + " in language " + std::to_string(language));
            // These options go to both runs below, as the boxes of the one are used as pixels of
            // the other. The resolution of 120 differs from the default, so an answer that ignored
            // --dpi would miss the nodes.
            std::vector<std::string> options{"--language", std::to_string(language), "--dpi", "120"};

            std::vector<std::string> args = DrawArgs(doc, groupId, WorkFile("layout.json"));
            args.insert(args.end(), options.begin(), options.end());
            const VCliResult layout = Run(args);
            ASSERT_EQ(layout.mStatus, 0) << layout.mErr;
            const VDrawing drawing = ReadDrawing(NTestEnvironment::ReadFile(WorkFile("layout.json")), 120);

            // A multiset, because two states may have the same name: a set would hide a node that
            // is missing among such twins. It also leaves the order of the nodes open.
            std::multiset<std::string> expectedNames;
            for (const json& state : group.at("states")) {
                // Language 0 is turned into the default here, as NameIn would look for a key "0".
                expectedNames.insert(NameIn(state, language == 0 ? defaultLanguage : language, defaultLanguage));
            }
            std::multiset<std::string> drawnNames;
            for (const VNodeBox& node : drawing.mNodes) {
                drawnNames.insert(node.mName);
            }
            // Has to hold before going on, since the expected answers below take their names from
            // the drawn nodes.
            ASSERT_EQ(drawnNames, expectedNames);

            std::vector<std::string> expectedLines;
            args = DrawArgs(doc, groupId, WorkFile("graph.png"));
            args.insert(args.end(), options.begin(), options.end());
            for (const VNodeBox& node : drawing.mNodes) {
                // The distance from the centre to a point 4 pixels inside the edge. For a node 100
                // wide with its centre at 200 this is 46, so the points lie at 154 and 246.
                const int insideX = node.mWidth / 2 - 4;
                const int insideY = node.mHeight / 2 - 4;
                // The centre, the upper left and the lower right. The two corner points would fail
                // if only the middle of a node, or an ellipse within its box, were taken as the
                // node.
                for (const auto& [x, y] : {std::pair{node.mCentreX, node.mCentreY},
                                           std::pair{node.mCentreX - insideX, node.mCentreY - insideY},
                                           std::pair{node.mCentreX + insideX, node.mCentreY + insideY}}) {
                    args.push_back("--at");
                    args.push_back(PixelText(x, y));
                    // The answer is the point as it was given, a tab and the state's name. Answers
                    // are expected in the order of the --at options.
                    expectedLines.push_back(PixelText(x, y) + "\t" + node.mName);
                }
            }
            args.push_back("--at");
            args.push_back("0,0");
            // A point that lies on no node is answered with a dash.
            expectedLines.push_back("0,0\t-");

            const VCliResult png = Run(args);
            ASSERT_EQ(png.mStatus, 0) << png.mErr;
            std::vector<std::string> lines = Lines(png.mOut);
            // Guards the erase below: with fewer lines than expected its end would lie before the
            // beginning. Three nodes give 3 x 3 + 1 = 10 expected lines, so of 12 lines printed
            // the first 2 are dropped.
            ASSERT_GE(lines.size(), expectedLines.size()) << png.mOut;
            // The component echoes its command lines first; the answers come last.
            lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(expectedLines.size()));
            EXPECT_EQ(lines, expectedLines);
        }
    }
}

// GoogleTest allows only letters, digits and underscores in the names of parameterized tests, so
// body-controller.json becomes body_controller_json.
INSTANTIATE_TEST_SUITE_P(Examples, VExampleTest, ::testing::ValuesIn(kExamples), [](const auto& info) {
    std::string name = info.param;
    for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// Three sessions and two services, with a German translation that differs.
const char* const kSmallDoc = R"({
  "languages": [{"id": 1033, "name": "English"}, {"id": 1031, "name": "Deutsch"}],
  "defaultLanguage": 1033,
  "stateGroups": [{"id": "Session", "name": "Session", "states": [
    {"id": "Default", "name": {"1033": "Default", "1031": "Standard"}},
    {"id": "Extended", "name": {"1033": "Extended", "1031": "Erweitert"}},
    {"id": "Programming", "name": {"1033": "Programming", "1031": "Programmierung"}}]}],
  "protocolServices": [{"id": "DSC", "request": "10"}],
  "variants": [{"id": "Ecu", "name": "Ecu", "classes": [{"id": "SessionCtrl", "name": "Session control", "instances": [
    {"id": "ToExtended", "name": "To extended", "staticValue": 3, "services": [
      {"id": "Start", "name": "Start extended", "protocolService": "DSC",
       "transitions": {"Session": [["Default", "Extended"], ["Extended", "Extended"]]}}]},
    {"id": "ToProgramming", "name": "To programming", "staticValue": 2, "services": [
      {"id": "Start", "name": "Start programming", "protocolService": "DSC",
       "transitions": {"Session": [["Extended", "Programming"]]},
       "preconditions": {"Session": ["Extended"]}}]}]}]}]
})";

// One set of options and the texts it must bring into the drawing or keep out of it. The texts are
// searched for as plain substrings, so an absent one must not be part of a longer word that is
// allowed.
struct VOptionCase {
    const char* mName;
    std::vector<std::string> mOptions;
    std::vector<std::string> mPresent;  // in the layout tool's DOT output of the drawing
    std::vector<std::string> mAbsent;
};

// GoogleTest finds this through the type's namespace and calls it to print the parameter, so that
// a failure shows the name of the case and not the bytes of the struct.
void PrintTo(const VOptionCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

// Labels such as 10 03 join the service's request 10 with the instance's staticValue 3. Texts
// absent by default, such as gray, brown3 and fontname, are those that other rows expect from an
// option, so those rows cannot pass by chance. In German, Programming may be listed as absent
// because Programmierung does not contain it.
const VOptionCase kOptionCases[] = {
    {"Defaults",
     {},
     {"Default", "Extended", "Programming", "10 03", "10 02", "dpi=96"},
     {"Standard", "brown3", "darkolivegreen4", "gray", "Session control", "fontname"}},
    {"German", {"--language", "1031"}, {"Standard", "Erweitert", "Programmierung"}, {"Programming"}},
    {"Resolution", {"--dpi", "150"}, {"dpi=150"}, {"dpi=96"}},
    {"Font", {"--font", "DejaVu Sans"}, {"fontname=\"DejaVu Sans\""}, {}},
    {"Colors", {"--colors"}, {"color=brown3", "color=darkolivegreen4"}, {"gray"}},
    {"QualifiedLabels", {"--qualified-labels"}, {"Session control", "To extended", "Start extended"}, {"10 03"}},
    {"Highlight", {"--highlight", "SessionCtrl.ToProgramming.Start"}, {"gray"}, {}},
    {"FullStyle", {"--style", "full"}, {"label=\"10 03\""}, {"<font"}},
    {"CompactStyle", {"--style", "compact"}, {"label=<<font color=\"black\">10 03</font>>"}, {"label=\"10"}},
};

class VOptionTest : public VCliTest, public ::testing::WithParamInterface<VOptionCase> {};

TEST_P(VOptionTest, ReachesTheDrawing) {
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    // The dot format makes the drawing searchable text. It is named explicitly and does not depend
    // on the extension .gv.
    std::vector<std::string> args{"render", doc, "-o", WorkFile("graph.gv"), "--format", "dot"};
    args.insert(args.end(), GetParam().mOptions.begin(), GetParam().mOptions.end());
    const VCliResult result = Run(args);
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    const std::string drawing = NTestEnvironment::ReadFile(WorkFile("graph.gv"));
    // These checks do not stop the test, so one run lists each text that is missing or out of
    // place, together with the drawing.
    for (const std::string& text : GetParam().mPresent) {
        EXPECT_NE(drawing.find(text), std::string::npos) << text << " missing in\n" << drawing;
    }
    for (const std::string& text : GetParam().mAbsent) {
        EXPECT_EQ(drawing.find(text), std::string::npos) << text << " present in\n" << drawing;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, VOptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(VCliTest, FormatFollowsTheOutputExtensionElsePng) {
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    // Each file is recognised by its first bytes. g.SVG shows that the case of the extension does
    // not matter, and g without one falls back to PNG. The escape \x89 ends before the P, as that
    // is no hexadecimal digit.
    struct {
        const char* mFile;
        const char* mStart;
    } const cases[] = {{"g.svg", "<?xml"}, {"g.SVG", "<?xml"}, {"g", "\x89PNG"}, {"g.json", "{"}};
    for (const auto& c : cases) {
        const VCliResult result = Run({"render", doc, "-o", WorkFile(c.mFile)});
        ASSERT_EQ(result.mStatus, 0) << c.mFile << ": " << result.mErr;
        EXPECT_EQ(NTestEnvironment::ReadFile(WorkFile(c.mFile)).rfind(c.mStart, 0), 0u) << c.mFile;
    }
    // An explicit format wins over the extension.
    const VCliResult result = Run({"render", doc, "-o", WorkFile("g2.svg"), "--format", "png"});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    // The file is called g2.svg but has to contain a PNG.
    EXPECT_TRUE(PngSize(NTestEnvironment::ReadFile(WorkFile("g2.svg"))).has_value());
}

TEST_F(VCliTest, OutputPathsWithBlanksAndUmlautsAreWrittenWhole) {
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    // Paths from UTF-8 text (char8_t), which a narrow string is not on
    // Windows.
    const std::filesystem::path directory = Work() / std::filesystem::path(u8"Zustände und Übergänge");
    std::filesystem::create_directory(directory);
    const std::filesystem::path output = directory / std::filesystem::path(u8"Sitzung grün.png");
    // The path is handed over as UTF-8 bytes. The copy through iterators is needed because a
    // u8string does not convert to a std::string.
    const std::u8string outputText = output.u8string();
    const VCliResult result = Run({"render", doc, "-o", std::string(outputText.begin(), outputText.end())});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    // Read through the path object itself, so a file written under a garbled name would not be
    // found.
    EXPECT_TRUE(PngSize(NTestEnvironment::ReadFile(output)).has_value());
}

// Cases where the program runs but no image comes out: status 1, a message
// holding mMessage, and an image from before left as it was.
struct VNoImageCase {
    const char* mName;
    std::vector<std::string> mOptions;
    // Changes to the environment of the started program, through which a row names an interpreter
    // that does not exist.
    VEnvChanges mEnvironment;
    const char* mOutput;
    // If set, a file is put at the output beforehand and must come through unchanged. Otherwise no
    // file may exist there afterwards.
    bool mOldImage;
    const char* mMessage;
};

void PrintTo(const VNoImageCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

// The rows separate a layout tool that cannot be found from one that starts and fails, for which
// the system's false serves. A row with an old image needs an output whose directory exists, as
// the test writes that image first.
const VNoImageCase kNoImageCases[] = {
    {"MissingLayoutTool",
     {"--layout-tool", "no-such-layout-tool"},
     {},
     "graph.png",
     false,
     "a command of the rendering failed; no image was drawn"},
    {"MissingLayoutToolKeepsOldImage", {"--layout-tool", "no-such-layout-tool"}, {}, "graph.png", true, "is as it was"},
    {"LayoutToolFails", {"--layout-tool", "false"}, {}, "graph.png", false, "a command of the rendering failed"},
    // The command line, with the format, is in the message on both systems;
    // the tool's own words are under Wine not captured.
    {"UnknownFormat", {"--format", "no-such-format"}, {}, "graph.png", false, "-Tno-such-format"},
    // The layout tool's own message differs between the systems.
    {"MissingOutputDirectory", {}, {}, "absent/graph.png", false, "graph.png' was not written"},
    // Told from a tool that ran and wrote nothing.
    {"MissingInterpreter",
     {},
     {{"ComSpec", "/nonexistent/lumivar-cmd"}},
     "graph.png",
     false,
     "The command interpreter /nonexistent/lumivar-cmd could not be started"},
    {"MissingInterpreterKeepsOldImage",
     {},
     {{"ComSpec", "/nonexistent/lumivar-cmd"}},
     "graph.png",
     true,
     "The command interpreter /nonexistent/lumivar-cmd could not be started"},
};

class VNoImageTest : public VCliTest, public ::testing::WithParamInterface<VNoImageCase> {};

TEST_P(VNoImageTest, ExitsWithOne) {
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    if (GetParam().mOldImage) {
        WriteWorkFile(GetParam().mOutput, "old image");
    }
    // The question for a pixel is asked only to show that it stays unanswered when there is no
    // image.
    std::vector<std::string> args{"render", doc, "-o", WorkFile(GetParam().mOutput), "--at", "10,10"};
    args.insert(args.end(), GetParam().mOptions.begin(), GetParam().mOptions.end());
    const VCliResult result = Run(args, GetParam().mEnvironment);

    EXPECT_EQ(result.mStatus, 1) << result.mErr;
    EXPECT_NE(result.mErr.find("lumivar: "), std::string::npos) << result.mErr;
    EXPECT_NE(result.mErr.find(GetParam().mMessage), std::string::npos) << result.mErr;
    // Standard output need not be empty, since the command lines are echoed there. The tab after
    // the point marks an answer and tells it from an echo.
    EXPECT_EQ(result.mOut.find("10,10\t"), std::string::npos) << result.mOut;
    if (GetParam().mOldImage) {
        EXPECT_EQ(NTestEnvironment::ReadFile(WorkFile(GetParam().mOutput)), "old image");
    } else {
        EXPECT_FALSE(std::filesystem::exists(WorkFile(GetParam().mOutput)));
    }
}

INSTANTIATE_TEST_SUITE_P(NoImage, VNoImageTest, ::testing::ValuesIn(kNoImageCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// A layout tool that floods its layout output (here 70 MB of extra node
// lines after the real output) is refused without reading it: status 1 and
// the component's message.
TEST_F(VCliTest, AFloodOfLayoutOutputIsRefused) {
    NTestEnvironment::RequireDot();
#ifdef _WIN32
    GTEST_SKIP() << "the flooding tool is a shell script";
#else
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    // The script first runs the real dot with the same arguments and passes on its failure. Calls
    // without -Tdot end there, so the image is drawn normally and only the layout is flooded. For
    // the layout it takes the path from the -o argument and appends node lines to that file, until
    // head has passed on 70000000 bytes and yes ends with it.
    const std::string tool = WriteWorkFile(
        "flood-dot",
        "#!/bin/sh\ndot \"$@\" || exit\ncase \"$*\" in *-Tdot*) ;; *) exit 0 ;; esac\n"
        "for last in \"$@\"; do :; done\nout=\"\"\nfor a in \"$@\"; do case \"$a\" in -o*) out=\"${a#-o}\" ;; esac; done\n"
        "yes 'n [pos=\"1,1\", width=1, height=1];' | head -c 70000000 >> \"$out\"\n");
    // The script is started as a program, so it needs the permission to execute.
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const VCliResult result = Run({"render", doc, "-o", WorkFile("graph.png"), "--layout-tool", tool});
    EXPECT_EQ(result.mStatus, 1) << result.mErr;
    EXPECT_NE(result.mErr.find("The layout tool's output is too large to read"), std::string::npos) << result.mErr;
#endif
}

TEST_F(VCliTest, ARewrittenImageCounts) {
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    WriteWorkFile("graph.png", "old image");
    // Puts the old image an hour into the past, so that the new one has a different time even on a
    // file system with coarse time stamps. As the file exists before the run, its mere presence
    // says nothing about success.
    std::filesystem::last_write_time(Work() / "graph.png",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const VCliResult result = Run({"render", doc, "-o", WorkFile("graph.png")});
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    // The text put there before is no PNG, so a size shows that the content was replaced.
    EXPECT_TRUE(PngSize(NTestEnvironment::ReadFile(WorkFile("graph.png"))).has_value());
}

// The interpreter ComSpec names runs every command: a wrapper of the
// project's interpreter that notes each start.
TEST_F(VCliTest, AnExplicitComSpecIsKept) {
#if defined(_WIN32)
    GTEST_SKIP() << "the wrapper is a shell script; on Windows ComSpec names cmd.exe";
#else
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    // The wrapper notes the start before it hands over. With exec the real interpreter takes the
    // place of the shell, so arguments and exit status pass through unchanged. The single quotes
    // keep paths with blanks whole.
    const std::string wrapper =
        WriteWorkFile("wrapper.sh", "#!/bin/sh\necho started >> '" + WorkFile("starts") + "'\nexec '" +
                                        NTestEnvironment::InterpreterPath() + "' \"$@\"\n");
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    const VCliResult result = Run({"render", doc, "-o", WorkFile("graph.png")}, {{"ComSpec", wrapper}});
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    // The image, the layout and the two deletions.
    EXPECT_EQ(NTestEnvironment::ReadFile(WorkFile("starts")), "started\nstarted\nstarted\nstarted\n");
#endif
}

// Without ComSpec the program uses the interpreter in its own directory, and
// only that one.
TEST_F(VCliTest, TheInterpreterIsFoundBesideTheProgram) {
#if defined(_WIN32)
    GTEST_SKIP() << "lumivar-cmd beside the program is the Linux interpreter; Windows has cmd.exe";
#endif
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kSmallDoc);
    // A directory of its own, so that the test decides what lies beside the program.
    const std::filesystem::path bin = Work() / "bin";
    std::filesystem::create_directory(bin);
    const std::filesystem::path program = bin / "lumivar";
    std::filesystem::copy_file(LUMIVAR_CLI, program);

    const std::vector<std::string> args{"render", doc, "-o", WorkFile("graph.png")};
    // The copy is alone in its directory at first. It has to fail although the project's
    // interpreter exists elsewhere, which shows that no other place is tried.
    const VCliResult alone = RunCopy(program.string(), args);
    EXPECT_EQ(alone.mStatus, 1) << alone.mErr;
    // The component's own message about the missing interpreter reaches
    // standard error through the logging the program starts.
    EXPECT_NE(alone.mErr.find("ComSpec"), std::string::npos) << alone.mErr;
    // Also makes sure that the image found after the second run comes from that run.
    EXPECT_FALSE(std::filesystem::exists(Work() / "graph.png"));

    // Keeps the interpreter's file name, since the program looks for it under that name.
    std::filesystem::copy_file(NTestEnvironment::InterpreterPath(),
                               bin / std::filesystem::path(NTestEnvironment::InterpreterPath()).filename());
    // Same program and same arguments: the interpreter now beside it is the only difference, so
    // the success is due to that.
    const VCliResult beside = RunCopy(program.string(), args);
    EXPECT_EQ(beside.mStatus, 0) << beside.mErr;
    EXPECT_TRUE(std::filesystem::exists(Work() / "graph.png"));
}

}  // namespace

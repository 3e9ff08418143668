// lumivar render --all: every chart of the engine controller, byte for byte
// as single renderings draw them; a failed chart among good ones; names made
// safe and kept apart; bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/CliFixture.h"
#include "tests/support/Files.h"
#include "tests/support/RenderEnvironment.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// These three ids and the four groups below give the 3 x 4 = 12 charts that the literals "12 of
// 12" and "1 of 12" count. A variant or group added to the example has to be added here and in
// those numbers too.
const char* const kVariants[] = {"EngineDiesel", "EngineHybrid", "EngineService"};
const char* const kGroups[] = {"Session", "Security", "DtcSetting", "Communication"};

class VRenderAllTest : public VCliTest {
protected:
    // Runs before each test of the fixture, so a test body here need not ask for the layout tool
    // itself.
    void SetUp() override { NTestEnvironment::RequireDot(); }

    // Lists one directory level by bare name, and directories count as entries like files. The set
    // makes comparisons independent of the order in which the file system lists them. The iterator
    // throws if the directory does not exist, so call this only where the run, or the test itself,
    // has made it.
    std::set<std::string> Entries(const std::string& dir) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(WorkFile(dir))) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(VRenderAllTest, EngineControllerImagesAreThoseOfSingleRenders) {
    // Eight jobs for twelve charts let renderings overlap, while the single runs below come one
    // after the other. Equal bytes therefore also show that parallel jobs do not mix up their
    // output.
    const VCliResult all = Run(
        {"render", Example("engine-controller.json"), "--all", "-o", WorkFile("charts"), "--jobs", "8", "--colors"});
    ASSERT_EQ(all.mStatus, 0) << all.mErr;
    // The jobs' temporary directories are gone.
    EXPECT_TRUE(TempEntries().empty());
    // Beside the charts, each variant's service matrix.
    std::set<std::string> expected{"index.html", "EngineDiesel.matrix.html", "EngineHybrid.matrix.html",
                                   "EngineService.matrix.html"};
    const std::string index = NTestEnvironment::ReadFile(WorkFile("charts/index.html"));
    for (const char* pVariant : kVariants) {
        for (const char* pGroup : kGroups) {
            // Variant, group and extension joined by dots, for example EngineDiesel.Session.png.
            const std::string name = std::string(pVariant) + "." + pGroup + ".png";
            SCOPED_TRACE(name);
            expected.insert(name);
            // Needs the same drawing options as the run with --all, here --colors, or the bytes
            // would differ. Each of the twelve passes writes the same single.png.
            const VCliResult single = Run({"render", Example("engine-controller.json"), "--variant", pVariant,
                                           "--state-group", pGroup, "--colors", "-o", WorkFile("single.png")});
            // Stops on a failure, since single.png would otherwise still hold the image of the
            // pass before.
            ASSERT_EQ(single.mStatus, 0) << single.mErr;
            // Compared as a plain condition, because EXPECT_EQ would print the bytes of both
            // images on a mismatch.
            EXPECT_TRUE(NTestEnvironment::ReadFile(WorkFile("single.png")) ==
                        NTestEnvironment::ReadFile(WorkFile("charts/" + name)));
            EXPECT_THAT(index, HasSubstr("<img src=\"" + name + "\""));
        }
    }
    // By now the set holds the 4 pages and 12 images. Equality rejects a stray file as well as a
    // missing one.
    EXPECT_EQ(Entries("charts"), expected);
    // The check's findings go with their charts; plain progress lines off a terminal.
    EXPECT_THAT(index, HasSubstr("<code>self-loop-outside-preconditions</code>"));
    // The totals, as lumivar check ends, and the links to the matrices.
    EXPECT_THAT(index, HasSubstr("<p class=\"totals\">Findings of lumivar check: 2 errors, 7 warnings</p>"));
    EXPECT_THAT(index, HasSubstr("<a href=\"EngineHybrid.matrix.html\">EngineHybrid</a>"));
    EXPECT_THAT(NTestEnvironment::ReadFile(WorkFile("charts/EngineService.matrix.html")),
                HasSubstr("<td class=\"request\">27 02</td>"));
    EXPECT_THAT(all.mErr, HasSubstr("rendered 12 of 12: "));
    EXPECT_THAT(all.mErr, Not(HasSubstr("\r")));
}

// The loader's warnings stand in the index as render and list print them:
// beside the chart they concern, of every variant that sees its group or of
// one variant only, the others for the whole file. Only the charts of the
// groups each variant sees are drawn.
TEST_F(VRenderAllTest, TheIndexHoldsTheLoadersWarnings) {
#ifndef LUMIVAR_READS_ODX
    GTEST_SKIP() << "this build's model library reads no ODX files";
#endif
    NTestEnvironment::RequireDot();
    const std::string door = std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d";
    // The dot format keeps the charts as text and gives the .dot names expected below.
    const VCliResult result = Run({"render", door, "--all", "-o", WorkFile("charts"), "--format", "dot"});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    const std::string index = NTestEnvironment::ReadFile(WorkFile("charts/index.html"));
    // The sections in order, each from its heading to the next.
    const auto section = [&](const std::string& heading) {
        // Cuts out the text from one heading up to the next, so that a warning found there is
        // known to stand beside that chart and not elsewhere in the index.
        const std::size_t at = index.find(heading);
        // Recorded here and not left to the callers: for a missing heading the lambda returns an
        // empty string, with which the Not(HasSubstr) check below would pass. An ASSERT cannot be
        // used, as the lambda returns a value.
        EXPECT_NE(at, std::string::npos) << heading;
        // Starts one character on, because the heading itself begins with <h2>. For the last
        // section the search gives npos, and substr then stops at the end of the text.
        const std::size_t end = index.find("<h2>", at + 1);
        return at == std::string::npos ? std::string() : index.substr(at, end - at);
    };
    // Written with &quot; because the search runs over the HTML source, where the quotes of the
    // message are escaped.
    const std::string condition = "(parameter &quot;Level.Mode&quot; = &quot;1&quot;) is passed over";
    const std::string passedOver = "transition &quot;DefaultToExtended&quot; of chart &quot;Session&quot;";
    EXPECT_THAT(section("<h2>Door module (DoorBase): Diagnostic session (Session)</h2>"), HasSubstr(condition));
    EXPECT_THAT(section("<h2>Front door module (DoorFront): Session (DoorFront.Session)</h2>"), HasSubstr(passedOver));
    EXPECT_THAT(section("<h2>Door module (DoorBase): SecurityAccess (SecurityAccess)</h2>"),
                Not(HasSubstr("load-warnings")));
    // Each warning of this document belongs to a chart, so the section for the whole file has to
    // be absent, not merely empty.
    EXPECT_EQ(index.find("<h2>Warnings of the loader</h2>"), std::string::npos);
    const std::set<std::string> entries = Entries("charts");
    // The dot within the group id DoorFront.Session becomes an underscore, giving
    // DoorFront.DoorFront_Session.dot. DoorFront has no chart of the base's Session group, as it
    // does not see that one.
    EXPECT_EQ(entries, (std::set<std::string>{"DoorBase.SecurityAccess.dot", "DoorBase.Session.dot",
                                              "DoorBase.matrix.html", "DoorFront.DoorFront_Session.dot",
                                              "DoorFront.SecurityAccess.dot", "DoorFront.matrix.html", "index.html"}));
}

TEST_F(VRenderAllTest, TheStyleReachesEveryChart) {
    // With --all, --variant narrows the run to the charts of one variant.
    const VCliResult all = Run({"render", Example("engine-controller.json"), "--all", "-o", WorkFile("charts"),
                                "--variant", "EngineHybrid", "--style", "compact", "--format", "dot"});
    ASSERT_EQ(all.mStatus, 0) << all.mErr;
    const VCliResult single =
        Run({"render", Example("engine-controller.json"), "--variant", "EngineHybrid", "--state-group", "Security",
             "--style", "compact", "-o", WorkFile("single.gv"), "--format", "dot"});
    ASSERT_EQ(single.mStatus, 0) << single.mErr;
    const std::string chart = NTestEnvironment::ReadFile(WorkFile("charts/EngineHybrid.Security.dot"));
    EXPECT_EQ(chart, NTestEnvironment::ReadFile(WorkFile("single.gv")));
    // Equality alone would also hold if both runs ignored --style, so one mark of the compact
    // style is looked for as well.
    EXPECT_THAT(chart, HasSubstr("shape=point"));
}

TEST_F(VRenderAllTest, AFailedChartIsReportedAndTheOthersAreStillDrawn) {
    // A directory where one image is to go keeps that image from its place.
    std::filesystem::create_directories(Work() / "charts" / "EngineHybrid.Security.png");
    const VCliResult result =
        Run({"render", Example("engine-controller.json"), "--all", "-o", WorkFile("charts"), "--jobs", "4"});
    // Status 1 means that charts failed to draw, whereas bad input gives 2.
    EXPECT_EQ(result.mStatus, 1);
    EXPECT_THAT(result.mErr, HasSubstr("lumivar: EngineHybrid / Security failed: cannot move the image into place"));
    EXPECT_THAT(result.mErr, HasSubstr("lumivar: 1 of 12 charts could not be drawn"));
    const std::set<std::string> entries = Entries("charts");
    // The directory in the way is counted among the 12, so 11 images were really drawn.
    EXPECT_EQ(entries.size(), 16u);  // 12 charts, 3 matrices, the index
    EXPECT_EQ(entries.count("EngineDiesel.Security.png"), 1u);
    // The obstacle has to survive: the program must not clear it away to make room for its image.
    EXPECT_TRUE(std::filesystem::is_directory(Work() / "charts" / "EngineHybrid.Security.png"));
    EXPECT_THAT(NTestEnvironment::ReadFile(WorkFile("charts/index.html")), HasSubstr("Not drawn: cannot move"));
    EXPECT_TRUE(TempEntries().empty());
}

TEST_F(VRenderAllTest, FailedRenderingsLeaveNoImageAndSayWhy) {
    std::filesystem::create_directory(Work() / "charts");
    // Seeds one of the four images, to show that a failed rendering neither replaces nor deletes
    // what stood there before.
    WriteWorkFile("charts/EngineDiesel.Session.png", "old image");
    const VCliResult result = Run({"render", Example("engine-controller.json"), "--all", "-o", WorkFile("charts"),
                                   "--variant", "EngineDiesel", "--layout-tool", "no-such-layout-tool"});
    EXPECT_EQ(result.mStatus, 1);
    EXPECT_THAT(result.mErr, HasSubstr("lumivar: EngineDiesel / Session failed: lumivar render exited with status 1"));
    EXPECT_THAT(result.mErr, HasSubstr("lumivar: 4 of 4 charts could not be drawn"));
    // The matrix and the index are written even though all four charts failed. Of the charts only
    // the seeded one is there, so the other three failures left no partial file.
    EXPECT_EQ(Entries("charts"),
              (std::set<std::string>{"EngineDiesel.Session.png", "EngineDiesel.matrix.html", "index.html"}));
    EXPECT_EQ(NTestEnvironment::ReadFile(WorkFile("charts/EngineDiesel.Session.png")), "old image");
}

TEST_F(VRenderAllTest, FileNamesAreSafeAndKeptApart) {
    // The ids differ only in case (ECU, Ecu), become equal once the blank is replaced (a b, a_b),
    // name a reserved Windows device (CON) or climb out of the directory (../up).
    const std::string doc = WriteWorkFile("names.json", R"({
      "stateGroups": [ { "id": "G", "states": [ { "id": "A" }, { "id": "B" } ] } ],
      "variants": [ { "id": "ECU" }, { "id": "Ecu" }, { "id": "a b" }, { "id": "a_b" }, { "id": "CON" },
                    { "id": "../up" } ] })");
    const VCliResult result = Run({"render", doc, "--all", "-o", WorkFile("charts"), "--format", "svg"});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    // Each unsafe character turns into an underscore, so ../up becomes ___up, and CON gets one in
    // front. A name already taken, even if only in other case, gets -2 before its extension:
    // beside ECU.G.svg stands Ecu.G-2.svg, which a file system that ignores case would otherwise
    // treat as the same file.
    EXPECT_EQ(Entries("charts"),
              (std::set<std::string>{"ECU.G.svg", "Ecu.G-2.svg", "a_b.G.svg", "a_b.G-2.svg", "_CON.G.svg",
                                     "___up.G.svg", "ECU.matrix.html", "Ecu.matrix-2.html", "a_b.matrix.html",
                                     "a_b.matrix-2.html", "_CON.matrix.html", "___up.matrix.html", "index.html"}));
    const std::string index = NTestEnvironment::ReadFile(WorkFile("charts/index.html"));
    // The source is the file name made safe, while the alternative text keeps the ids as the
    // document has them.
    EXPECT_THAT(index, HasSubstr("<img src=\"Ecu.G-2.svg\" alt=\"Ecu / G\">"));
    EXPECT_THAT(index, HasSubstr("alt=\"../up / G\""));
    // This is where charts/../up.G.svg would have landed had the id been used unchanged.
    EXPECT_FALSE(std::filesystem::exists(Work() / "up.G.svg"));
}

// Ids too long for a file name give a readable prefix and a short hash of
// the ids: every chart is drawn, two ids alike in their first 200 characters
// keep files apart, and the index links each.
TEST_F(VRenderAllTest, LongIdsAreShortenedToFitTheFileSystem) {
    // Both ids have 300 characters and differ only in the last, far behind the part that is kept.
    // Cutting alone would give them the same name.
    const std::string longA(300, 'A');
    const std::string longB = std::string(299, 'A') + "B";
    const std::string doc = WriteWorkFile("long.json", R"({
      "stateGroups": [ { "id": "G", "states": [ { "id": "S" } ] } ],
      "variants": [ { "id": ")" + longA + R"(" }, { "id": ")" +
                                                           longB + R"(" }, { "id": "Short" } ] })");
    const VCliResult result = Run({"render", doc, "--all", "-o", WorkFile("charts"), "--format", "svg"});
    ASSERT_EQ(result.mStatus, 0) << result.mErr;
    const std::set<std::string> entries = Entries("charts");
    // Were the two long ids to share their names, one chart and one matrix would overwrite the
    // others and only 5 entries would remain.
    ASSERT_EQ(entries.size(), 7u) << result.mErr;  // 3 charts, 3 matrices, the index
    EXPECT_EQ(entries.count("Short.G.svg"), 1u);
    EXPECT_EQ(entries.count("Short.matrix.html"), 1u);
    const std::string index = NTestEnvironment::ReadFile(WorkFile("charts/index.html"));
    for (const std::string& name : entries) {
        // At most 246 characters, nine below the 255 that common file systems allow for a name.
        EXPECT_LE(name.size(), 255u - 9u) << name;
        // The length is tested first, since size() - 5 would wrap around for a shorter name.
        const bool matrix = name.size() > 5 && name.substr(name.size() - 5) == ".html";
        if (name != "index.html") {
            // Matrices are linked and charts embedded, so the two are looked for under different
            // tags.
            EXPECT_THAT(index, HasSubstr((matrix ? "<a href=\"" : "<img src=\"") + name + "\""));
        }
        // Only the names made from the long ids exceed 100 characters. They keep the first 183
        // characters of the id, and the tilde at index 183 marks where it was cut.
        if (name.size() > 100) {
            EXPECT_EQ(name.substr(0, 183), std::string(183, 'A')) << name;
            EXPECT_EQ(name[183], '~') << name;
        }
    }
}

TEST_F(VRenderAllTest, BadInputExitsTwoAndWritesNothing) {
    // An ordinary file that two rows use: once as the output itself, once as the parent of the
    // directory to be made.
    WriteWorkFile("file", "in the way");
    struct VCase {
        std::vector<std::string> args;
        std::string message;
    };
    // Each row holds the options added after the common start and a part of the message expected
    // for them. charts.SVG shows that the test for an image extension ignores case.
    const VCase cases[] = {
        {{"-o", WorkFile("charts"), "--variant", "Nope"}, "--variant: no variant 'Nope'"},
        {{"-o", WorkFile("file")},
         "--output: with --all it names the directory to draw into, and '" + WorkFile("file") + "' is a file"},
        {{"-o", WorkFile("charts.png")}, "--output: with --all it names the directory to draw into, not an image file"},
        {{"-o", WorkFile("charts.SVG")}, "--output: with --all it names the directory to draw into, not an image file"},
        {{"-o", WorkFile("file/charts")}, "--output: cannot make the directory"},
        {{"-o", WorkFile("charts"), "--jobs", "0"}, "--jobs: expected an integer from 1 to 1024"},
        {{"-o", WorkFile("charts"), "--at", "1,1"}, "--at: not with --all"},
        {{"-o", WorkFile("charts"), "--highlight", "Session.Default.Start"}, "--highlight: not with --all"},
    };
    for (const VCase& row : cases) {
        SCOPED_TRACE(row.message);
        std::vector<std::string> args{"render", Example("engine-controller.json"), "--all"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, 2);
        EXPECT_THAT(result.mErr, HasSubstr(row.message));
        EXPECT_FALSE(std::filesystem::exists(Work() / "charts"));
        // Also covers the rows whose output is not called charts. The rows share one work
        // directory, so something left behind by one would fail the later ones as well.
        EXPECT_EQ(WorkEntries(), std::set<std::string>{"file"});
    }
    // The opposite case: a single rendering refuses --jobs, even with a valid number.
    const VCliResult jobs = Run({"render", Example("body-controller.json"), "--state-group", "Session", "-o",
                                 WorkFile("one.png"), "--jobs", "2"});
    EXPECT_EQ(jobs.mStatus, 2);
    EXPECT_THAT(jobs.mErr, HasSubstr("--jobs: only with --all"));
}

}  // namespace

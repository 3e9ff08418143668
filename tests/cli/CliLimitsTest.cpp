// lumivar's limits of an ODX load: each refusal one line and status 2, from
// every subcommand that loads, the option that raises the limit named, and
// a document again once it is raised.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/cli/CliFixture.h"
#include "tests/support/Files.h"
#include "tests/support/ZipBuilder.h"

namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// The door fixture padded past 1 MiB by elements the reader passes over,
// whose tree takes some 20 MB.
std::string LargeDoor() {
    std::string text = NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d");
    std::string padding = "<X-PADDING>";
    // Each element is 4 bytes, so the loop adds 1,200,000 bytes, more than the 1,048,576 of 1 MiB.
    // The count has to keep the document above the lowered limits and still let it load with the
    // defaults and with the raised values in kCases.
    for (int i = 0; i < 300000; ++i) {
        padding += "<a/>";
    }
    padding += "</X-PADDING>\n";
    // The padding goes in front of the root's closing tag, which keeps the document well formed.
    // Without that tag, find returns npos and insert throws.
    text.insert(text.find("</ODX>"), padding);
    return text;
}

// One run of the limit test. The name serves both as the printed value and as the last part of the
// test's name, so it must be unique in the table and made of letters, digits or underscores.
struct VLimitCase {
    const char* mName;
    std::vector<std::string> mOptions;
    std::string mMessage;  // ends the one line; empty for a load
};

// GoogleTest finds this overload through the argument's type and prints the case's name in place
// of a dump of its bytes.
void PrintTo(const VLimitCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

// DefaultLimits shows that the same document loads without options, so a refusal in the rows with
// one lowered limit comes from that option. AllRaised passes the four options together and expects
// a load again. The Services message starts in the middle of a sentence because just the end of
// the line is compared.
const VLimitCase kCases[] = {
    {"DefaultLimits", {}, ""},
    {"OdxSize",
     {"--max-odx-size", "1"},
     ": the file is larger than 1 MiB, the limit of the load; it is not read (--max-odx-size raises it)"},
    {"XmlMemory",
     {"--max-xml-memory", "1"},
     ": parsing the XML takes more than 1 MiB of memory, the limit of the load; the file is not read "
     "(--max-xml-memory raises it)"},
    {"Services",
     {"--max-services", "3"},
     "services together, the limit of the load; the file is not read (--max-services raises it)"},
    {"Layers",
     {"--max-odx-layers", "2"},
     ": the description has more than 2 layers, the limit of the load; the file is not read (--max-odx-layers raises "
     "it)"},
    {"AllRaised",
     {"--max-odx-size", "2", "--max-xml-memory", "2048", "--max-services", "5000000", "--max-odx-layers", "200000"},
     ""},
};

class VCliLimitTest : public VCliTest, public ::testing::WithParamInterface<VLimitCase> {};

TEST_P(VCliLimitTest, ListAndRenderTakeTheLimits) {
    const std::string file = WriteWorkFile("large.odx-d", LargeDoor());
    // The loop variable is a copy of the list's element, so options appended below do not carry
    // over to the next command. The three commands cover both list formats and render.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"list", file}, std::vector<std::string>{"list", "--json", file},
          std::vector<std::string>{"render", file, "-o", WorkFile("graph.gv"), "--format", "dot", "--variant",
                                   "DoorBase", "--state-group", "Session"}}) {
        args.insert(args.end(), GetParam().mOptions.begin(), GetParam().mOptions.end());
        const VCliResult result = Run(args);
        if (GetParam().mMessage.empty()) {
            // Rendering needs the layout tool; what matters here is the load.
            if (args[0] == "list") {
                EXPECT_EQ(result.mStatus, 0) << result.mErr;
            } else {
                // Status 2 would mean a refusal. Any other status passes here, so the test does
                // not depend on the layout tool being installed.
                EXPECT_NE(result.mStatus, 2) << result.mErr;
            }
            continue;
        }
        EXPECT_EQ(result.mStatus, 2) << args[0];
        EXPECT_EQ(result.mOut, "");
        const std::vector<std::string> lines = Lines(result.mErr);
        // This must be an ASSERT: lines[0] is read next, and with no output that would be out of
        // bounds.
        ASSERT_EQ(lines.size(), 1u) << result.mErr;
        EXPECT_THAT(lines[0], StartsWith("lumivar: " + file));
        EXPECT_THAT(lines[0], EndsWith(GetParam().mMessage));
    }
}

// The generator makes names such as Odx/VCliLimitTest.ListAndRenderTakeTheLimits/OdxSize, so a
// single case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Odx, VCliLimitTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// No limit option is passed, so the refusal shows the default for packages. The whole error text
// is compared, which also rules out a second line.
TEST_F(VCliTest, FloodPackageIsRefusedWithStatusTwo) {
    const std::string file =
        WriteWorkFile("flood.pdx", NTestEnvironment::BuildFloodZip(std::size_t{511} * 1000 * 1000));
    const VCliResult result = Run({"list", file});
    EXPECT_EQ(result.mStatus, 2);
    EXPECT_EQ(result.mErr,
              "lumivar: " + file +
                  ": the ODX files of the package are larger than 256 MiB "
                  "uncompressed, the limit of the load; the package is not read (--max-odx-size raises it)\n");
}

// A message that happens to quote the words of a limit's refusal names no
// limit to raise.
TEST_F(VCliTest, OtherErrorsGetNoLimitHint) {
    std::string door = NTestEnvironment::ReadFile(std::string(LUMIVAR_SOURCE_DIR) + "/tests/model/odx/door.odx-d");
    const std::string ref = "ID-REF=\"RQ_TesterPresent\"";
    // Checked first because replace throws when its position is npos, and a clear failure is more
    // useful if the fixture no longer holds this reference.
    ASSERT_NE(door.find(ref), std::string::npos);
    // The new reference names nothing in the fixture, and its text carries the words "the limit of
    // the load". The error about the unresolved reference may quote it, and must still come
    // without the hint "raises it".
    door.replace(door.find(ref), ref.size(), "ID-REF=\"X of memory, the limit of the load\"");
    const std::string file = WriteWorkFile("door.odx-d", door);
    const VCliResult result = Run({"list", file});
    EXPECT_EQ(result.mStatus, 2);
    EXPECT_THAT(result.mErr, ::testing::HasSubstr("does not resolve"));
    EXPECT_THAT(result.mErr, ::testing::Not(::testing::HasSubstr("raises it")));
}

struct VBadValueCase {
    const char* mName;
    std::vector<std::string> mArgs;  // before the file
    std::string mMessage;
};

void PrintTo(const VBadValueCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

// Zero and TooLarge sit one step outside the range of 1 to 1048576. The others cover a fraction, a
// negative number, which must be read as the option's value and not as another option, and a word
// that is no number.
const VBadValueCase kBadValues[] = {
    {"Zero", {"list", "--max-odx-size", "0"}, "--max-odx-size: expected whole MiB from 1 to 1048576, got '0'"},
    {"Fraction",
     {"list", "--max-xml-memory", "1.5"},
     "--max-xml-memory: expected whole MiB from 1 to 1048576, got '1.5'"},
    {"TooLarge",
     {"render", "-o", "x.png", "--max-odx-size", "1048577"},
     "--max-odx-size: expected whole MiB from 1 to 1048576, got '1048577'"},
    {"Serve", {"serve", "--max-xml-memory", "-3"}, "--max-xml-memory: expected whole MiB from 1 to 1048576, got '-3'"},
    {"NoServices",
     {"list", "--max-services", "0"},
     "--max-services: expected a whole number from 1 to 4294967296, got '0'"},
    {"NoLayers",
     {"list", "--max-odx-layers", "x"},
     "--max-odx-layers: expected a whole number from 1 to 4294967296, got 'x'"},
};

class VCliLimitValueTest : public VCliTest, public ::testing::WithParamInterface<VBadValueCase> {};

TEST_P(VCliLimitValueTest, IsAUsageError) {
    std::vector<std::string> args = GetParam().mArgs;
    // The file goes last, after the options. Its content is a bare root element, since the message
    // expected below is about the option's value and not about the document.
    args.push_back(WriteWorkFile("door.odx-d", "<ODX/>"));
    const VCliResult result = Run(args);
    EXPECT_EQ(result.mStatus, 2);
    // Status 2 also stands for a refused document, as the tests above show, so the message is what
    // ties this failure to the option.
    EXPECT_THAT(result.mErr, ::testing::HasSubstr(GetParam().mMessage));
}

INSTANTIATE_TEST_SUITE_P(Options, VCliLimitValueTest, ::testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.mName); });

}  // namespace

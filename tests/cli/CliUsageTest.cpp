// Bad command lines and bad description files: exit status 2, one line on
// standard error naming the problem, and nothing written.
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/CliFixture.h"
#include "tests/support/RenderEnvironment.h"

namespace {

// Two variants and two state groups, so neither may be left out; one state
// group id is not ASCII.
const char* const kDoc = R"({
  "languages": [{"id": 1033, "name": "English"}, {"id": 1031, "name": "Deutsch"}],
  "defaultLanguage": 1033,
  "stateGroups": [
    {"id": "Session", "name": "Session", "states": [{"id": "Default", "name": "Default"}, {"id": "Extended", "name": "Extended"}]},
    {"id": "Zugriffsstufe-für-Werkstätten", "name": {"1033": "Access level", "1031": "Zugriffsstufe"},
     "states": [{"id": "Gesperrt", "name": "Gesperrt"}, {"id": "Offen", "name": "Offen"}]}
  ],
  "protocolServices": [{"id": "DSC", "request": "10"}],
  "variants": [
    {"id": "Front", "name": "Front", "classes": [{"id": "Sessions", "name": "Sessions", "instances": [
      {"id": "Extended", "name": "Extended", "staticValue": 3, "services": [
        {"id": "Start", "name": "Start", "protocolService": "DSC", "transitions": {"Session": [["Default", "Extended"]]}}]}]}]},
    {"id": "Rear", "name": "Rear", "classes": []}
  ]
})";

// One command line the program must refuse. A placeholder counts only as a whole argument, since
// the test compares with ==; an output such as a"b.png goes to the program as it stands in the
// table.
struct VUsageCase {
    // Becomes the last part of the test's name, so it has to be unique within the table and hold
    // only characters GoogleTest accepts there, such as letters and digits.
    const char* mName;
    std::vector<std::string> mArgs;  // "{doc}" and "{out}" stand for the files of the test
    const char* mMessagePart;        // what the message must name
};

// GoogleTest finds this overload through the argument's namespace and prints the case by its name;
// without it a failure report would show the struct as raw bytes.
void PrintTo(const VUsageCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

// A complete command line that picks one of the two variants and one of the two state groups, so a
// case that adds a bad option fails for that option and not for a missing choice. It has to stand
// above kUsageCases: objects of one source file are initialised in order, and Drawable() reads it
// while that table is being built.
const std::vector<std::string> kDrawable = {"render", "{doc}",         "-o",     "{out}", "--variant",
                                            "Front",  "--state-group", "Session"};

// Appends to a copy of the base line: Drawable({"--dpi", "0"}) gives its eight arguments and then
// these two, ten in all. A case that needs another variant, state group or output writes its line
// out in full instead, because appending would give the same option twice.
std::vector<std::string> Drawable(std::vector<std::string> more) {
    std::vector<std::string> args = kDrawable;
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The expected part is the option's name where the value is malformed, and the value itself where
// it is well formed but unknown: "--language de" must name --language, "--language 1036" must name
// 1036. Limits are tried one step outside: 2401 dpi is refused here, while the valid run further
// down takes 2400. Negative numbers are written as --dpi=-96, which keeps the value attached to
// its option. In the truncated UTF-8 case the byte C3 opens a two-byte sequence, but a full stop
// follows instead of a continuation byte.
const VUsageCase kUsageCases[] = {
    {"NoCommand", {}, "a command is required"},
    {"UnknownSubcommand", {"draw", "{doc}"}, "draw"},
    {"UnknownOption", Drawable({"--colour"}), "--colour"},
    {"RenderWithoutOutput", {"render", "{doc}", "--variant", "Front", "--state-group", "Session"}, "--output"},
    {"RenderWithoutFile", {"render", "-o", "{out}"}, "FILE"},
    {"ListWithoutFile", {"list"}, "FILE"},
    {"ListWithExtraArgument", {"list", "{doc}", "more"}, "more"},
    {"DpiZero", Drawable({"--dpi", "0"}), "--dpi"},
    {"DpiTooLarge", Drawable({"--dpi", "2401"}), "--dpi"},
    {"DpiNegative", Drawable({"--dpi=-96"}), "--dpi"},
    {"DpiNotANumber", Drawable({"--dpi", "ninety"}), "--dpi"},
    {"DpiFraction", Drawable({"--dpi", "96.5"}), "--dpi"},
    {"DpiTrailingText", Drawable({"--dpi", "96dpi"}), "--dpi"},
    {"DpiEmpty", Drawable({"--dpi", ""}), "--dpi"},
    {"AtOneNumber", Drawable({"--at", "10"}), "--at"},
    {"AtThreeNumbers", Drawable({"--at", "1,2,3"}), "--at"},
    {"AtLetters", Drawable({"--at", "x,y"}), "--at"},
    {"AtBlank", Drawable({"--at", "1, 2"}), "--at"},
    {"AtEmptyPart", Drawable({"--at", "1,"}), "--at"},
    {"AtOutOfRange", Drawable({"--at", "99999999999,1"}), "--at"},
    {"AtSecondBad", Drawable({"--at", "1,2", "--at", "3;4"}), "3;4"},
    {"FormatWithBlank", Drawable({"--format", "png -Tsvg"}), "--format"},
    {"FormatWithQuote", Drawable({"--format", "png\""}), "--format"},
    {"FormatEmpty", Drawable({"--format", ""}), "--format"},
    {"OutputWithQuote",
     {"render", "{doc}", "-o", "a\"b.png", "--variant", "Front", "--state-group", "Session"},
     "--output"},
    {"OutputWithPercentSign",
     {"render", "{doc}", "-o", "100%OS%.png", "--variant", "Front", "--state-group", "Session"},
     "percent sign"},
    {"OutputWithLineFeed",
     {"render", "{doc}", "-o", "a\nb.png", "--variant", "Front", "--state-group", "Session"},
     "--output"},
    // Would escape the closing quote of the path on the layout tool's command line.
    {"OutputEndingInBackslash",
     {"render", "{doc}", "-o", "out\\", "--variant", "Front", "--state-group", "Session"},
     "--output"},
    {"OutputInvalidUtf8",
     {"render", "{doc}", "-o", "a\xFF\xFE.png", "--variant", "Front", "--state-group", "Session"},
     "UTF-8"},
    {"OutputTruncatedUtf8",
     {"render", "{doc}", "-o", "\xC3.png", "--variant", "Front", "--state-group", "Session"},
     "UTF-8"},
    {"StyleUnknown", Drawable({"--style", "tidy"}), "--style"},
    {"StyleOfOtherLetterCase", Drawable({"--style", "Compact"}), "--style"},
    {"TimeoutNotANumber", Drawable({"--timeout", "soon"}), "--timeout"},
    {"TimeoutNegative", Drawable({"--timeout=-1"}), "--timeout"},
    {"TimeoutFraction", Drawable({"--timeout", "1.5"}), "--timeout"},
    {"TimeoutTooLarge", Drawable({"--timeout", "1000001"}), "--timeout"},
    {"LanguageNotANumber", Drawable({"--language", "de"}), "--language"},
    {"LanguageNegative", Drawable({"--language=-1"}), "--language"},
    {"LanguageEmpty", Drawable({"--language", ""}), "--language"},
    {"LanguageUnknown", Drawable({"--language", "1036"}), "1036"},
    {"VariantUnknown", {"render", "{doc}", "-o", "{out}", "--variant", "Back", "--state-group", "Session"}, "Back"},
    {"VariantMissingAmongSeveral", {"render", "{doc}", "-o", "{out}", "--state-group", "Session"}, "--variant"},
    {"StateGroupUnknown",
     {"render", "{doc}", "-o", "{out}", "--variant", "Front", "--state-group", "Sessions"},
     "Sessions"},
    {"StateGroupMissingAmongSeveral", {"render", "{doc}", "-o", "{out}", "--variant", "Front"}, "--state-group"},
    {"StateGroupOfOtherLetterCase",
     {"render", "{doc}", "-o", "{out}", "--variant", "Front", "--state-group", "ZUGRIFFSSTUFE-FÜR-WERKSTÄTTEN"},
     "ZUGRIFFSSTUFE-FÜR-WERKSTÄTTEN"},
    {"HighlightUnknown", Drawable({"--highlight", "Sessions.Extended.Stop"}), "Sessions.Extended.Stop"},
    {"HighlightOfOtherVariant",
     {"render", "{doc}", "-o", "{out}", "--variant", "Rear", "--state-group", "Session", "--highlight",
      "Sessions.Extended.Start"},
     "Sessions.Extended.Start"},
    {"LayoutToolEmpty", Drawable({"--layout-tool", ""}), "--layout-tool"},
};

// The parameter comes in through WithParamInterface because VCliTest already serves plain TEST_F
// tests as a fixture; TestWithParam would add a second ::testing::Test base.
class VUsageTest : public VCliTest, public ::testing::WithParamInterface<VUsageCase> {};

TEST_P(VUsageTest, ExitsWithTwoAndOneLineAndWritesNothing) {
#if defined(_WIN32)
    // The right side is a std::string so that the texts are compared and not two pointers. Only
    // the two cases with ill-formed bytes expect this message part, so it serves to pick them out.
    if (GetParam().mMessagePart == std::string("UTF-8")) {
        // GTEST_SKIP returns from the test body, so none of the checks below run for these cases.
        GTEST_SKIP() << "a Windows command line is UTF-16 and cannot carry ill-formed UTF-8";
    }
#endif
    // Written even for cases that never name it, so the directory listing at the end can be
    // compared with the same set for every case.
    const std::string doc = WriteWorkFile("doc.json", kDoc);
    std::vector<std::string> args;
    for (std::string arg : GetParam().mArgs) {
        // Turns the table's placeholders into paths of this test's own directory; out.png is only
        // named here and not created, so its later absence shows that the program drew nothing.
        args.push_back(arg == "{doc}" ? doc : arg == "{out}" ? WorkFile("out.png") : arg);
    }
    const VCliResult result = Run(args);

    EXPECT_EQ(result.mStatus, 2) << result.mErr;
    // Exactly one line: a usage text or a second message printed after the first would fail here,
    // even with the right status.
    EXPECT_EQ(Lines(result.mErr).size(), 1u) << result.mErr;
    // Only a part is compared, so the wording may change as long as the culprit is named. The
    // tables further down pin whole messages.
    EXPECT_NE(result.mErr.find(GetParam().mMessagePart), std::string::npos) << result.mErr;
    EXPECT_EQ(result.mOut, "");
    // Comparing the whole set, and not just asking for out.png, also catches a file written under
    // another name.
    EXPECT_EQ(WorkEntries(), std::set<std::string>{"doc.json"});
    EXPECT_TRUE(TempEntries().empty());
}

// The case's name ends the test's name, as in
// BadOptions/VUsageTest.ExitsWithTwoAndOneLineAndWritesNothing/DpiZero, which --gtest_filter can
// select.
INSTANTIATE_TEST_SUITE_P(BadOptions, VUsageTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// A variant or state group id that the description does not have, with the exact message it must
// bring.
struct VUnknownIdCase {
    const char* mName;
    std::vector<std::string> mChoice;  // the variant and the state group chosen
    // Held without the final line feed, which the test adds before it compares.
    std::string mMessage;              // the whole line
};

void PrintTo(const VUnknownIdCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

// Covers the three outcomes of a lookup: nothing similar, an id that differs only in case, and a
// near miss. 'rEAR' must lead to 'Rear', and the German id shows that the comparison also pairs Ü
// with ü and Ä with ä, which folding ASCII letters alone would not do. 'sessions' has one letter
// more than 'Session', so no id is suggested. The lists in brackets keep the order of the ids in
// kDoc.
const VUnknownIdCase kUnknownIds[] = {
    {"Variant",
     {"--variant", "Back", "--state-group", "Session"},
     "lumivar: --variant: no variant 'Back' in the description (variants: Front, Rear)"},
    {"VariantOfOtherCase",
     {"--variant", "rEAR", "--state-group", "Session"},
     "lumivar: --variant: no variant 'rEAR' in the description; 'Rear' differs only in case (variants: Front, Rear)"},
    {"StateGroupOfOtherCase",
     {"--variant", "Front", "--state-group", "session"},
     "lumivar: --state-group: no state group 'session' in the description; 'Session' differs only in case "
     "(state groups: Session, Zugriffsstufe-für-Werkstätten)"},
    {"StateGroupOfOtherCaseBeyondAscii",
     {"--variant", "Front", "--state-group", "ZUGRIFFSSTUFE-FÜR-WERKSTÄTTEN"},
     "lumivar: --state-group: no state group 'ZUGRIFFSSTUFE-FÜR-WERKSTÄTTEN' in the description; "
     "'Zugriffsstufe-für-Werkstätten' differs only in case (state groups: Session, Zugriffsstufe-für-Werkstätten)"},
    // Letters that differ otherwise too are no case of it.
    {"StateGroupNearlyOfOtherCase",
     {"--variant", "Front", "--state-group", "sessions"},
     "lumivar: --state-group: no state group 'sessions' in the description "
     "(state groups: Session, Zugriffsstufe-für-Werkstätten)"},
};

class VUnknownIdTest : public VCliTest, public ::testing::WithParamInterface<VUnknownIdCase> {};

TEST_P(VUnknownIdTest, ListsTheIdsAndNamesOneOfOtherCase) {
    std::vector<std::string> args = {"render", WriteWorkFile("doc.json", kDoc), "-o", WorkFile("out.png")};
    // The choice goes after a fixed render line that has a valid file and output, which leaves the
    // unknown id as the one thing to complain about.
    args.insert(args.end(), GetParam().mChoice.begin(), GetParam().mChoice.end());
    const VCliResult result = Run(args);
    EXPECT_EQ(result.mStatus, 2);
    // Equality and not a search: anything printed before or after the expected line fails too.
    EXPECT_EQ(result.mErr, GetParam().mMessage + "\n");
}

INSTANTIATE_TEST_SUITE_P(Ids, VUnknownIdTest, ::testing::ValuesIn(kUnknownIds),
                         [](const auto& info) { return std::string(info.param.mName); });

// The commands the program offers, as its messages list them.
#if defined(LUMIVAR_OFFERS_SERVE)
const std::string kCommands = "render, list, check, matrix, path, diff or serve";
#else
// Part of the NoCommand message below and therefore defined before kUnexpected, which joins it
// into that message while it is initialised. A new command has to be added to both branches of
// this condition, in the order the program prints.
const std::string kCommands = "render, list, check, matrix, path or diff";
#endif

// An argument the parser cannot place, or an option used wrongly, with the complete message. There
// is no placeholder for an output here; names such as out.png are passed on unchanged.
struct VUnexpectedCase {
    const char* mName;
    std::vector<std::string> mArgs;  // "{doc}" stands for the description
    std::string mMessage;            // the whole line
};

void PrintTo(const VUnexpectedCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

// Fixes when a suggestion is made. An attached value does not get in its way: --stategroup=Session
// still leads to --state-group. The options of the command in use count: after render, --colour
// brings up --colors, but without a command it brings up nothing. A misspelt --ouput also means
// that --output is missing, and the message must be about the misspelling, which is the cause. In
// OptionGivenTwice, -o and --output count as one option given 2 times.
const VUnexpectedCase kUnexpected[] = {
    {"NearOption",
     {"render", "{doc}", "-o", "out.png", "--colour"},
     "lumivar: The following argument was not expected: --colour; did you mean --colors? "
     "('lumivar render --help' lists the options)"},
    {"NearOptionWithValue",
     {"render", "{doc}", "-o", "out.png", "--stategroup=Session"},
     "lumivar: The following argument was not expected: --stategroup=Session; did you mean --state-group? "
     "('lumivar render --help' lists the options)"},
    {"NearOptionOfOtherCommand",
     {"list", "--jsn", "{doc}"},
     "lumivar: The following argument was not expected: --jsn; did you mean --json? "
     "('lumivar list --help' lists the options)"},
    {"NothingNear",
     {"render", "{doc}", "-o", "out.png", "--frobnicate"},
     "lumivar: The following argument was not expected: --frobnicate ('lumivar render --help' lists the options)"},
    {"ExtraArgument",
     {"list", "{doc}", "more"},
     "lumivar: The following argument was not expected: more ('lumivar list --help' lists the options)"},
    {"MisspeltRequiredOption",
     {"render", "{doc}", "--ouput", "out.png"},
     "lumivar: The following argument was not expected: --ouput; did you mean --output? "
     "('lumivar render --help' lists the options)"},
    {"MisspeltOptionWithoutItsFile",
     {"list", "--jsn"},
     "lumivar: The following argument was not expected: --jsn; did you mean --json? "
     "('lumivar list --help' lists the options)"},
    {"OptionWithoutACommand",
     {"--colour"},
     "lumivar: The following argument was not expected: --colour ('lumivar --help' lists the options)"},
    {"OptionGivenTwice",
     {"render", "{doc}", "-o", "out.png", "--output=other.png"},
     "lumivar: --output: given 2 times; it takes one value"},
    {"OptionWithoutItsValue", {"render", "{doc}", "-o", "out.png", "--dpi"}, "lumivar: --dpi: needs a value (N)"},
    {"ShortOptionWithoutACommand",
     {"-x"},
     "lumivar: The following argument was not expected: -x ('lumivar --help' lists the options)"},
    {"NoCommand", {}, "lumivar: a command is required: " + kCommands + " ('lumivar --help' says what each does)"},
    {"RequiredOptionLeftOut", {"render", "{doc}", "--colors"}, "lumivar: --output is required"},
};

class VUnexpectedTest : public VCliTest, public ::testing::WithParamInterface<VUnexpectedCase> {};

TEST_P(VUnexpectedTest, SuggestsTheNearestOptionAndNamesHelp) {
    const std::string doc = WriteWorkFile("doc.json", kDoc);
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().mArgs) {
        // Only the description is replaced; a case without {doc}, such as a lone -x, runs with its
        // arguments unchanged.
        args.push_back(arg == "{doc}" ? doc : arg);
    }
    const VCliResult result = Run(args);
    EXPECT_EQ(result.mStatus, 2);
    // The whole line is compared, so a suggestion that should not be there fails as surely as one
    // that is missing.
    EXPECT_EQ(result.mErr, GetParam().mMessage + "\n");
}

INSTANTIATE_TEST_SUITE_P(Arguments, VUnexpectedTest, ::testing::ValuesIn(kUnexpected),
                         [](const auto& info) { return std::string(info.param.mName); });

// The same document is drawable once the choices are made, so the cases
// above fail for the option they name and for nothing else.
TEST_F(VCliTest, TheUsageDocumentRendersWithValidChoices) {
    // Unlike the refused command lines above, this one goes on to draw, so it depends on the real
    // layout tool.
    NTestEnvironment::RequireDot();
    const std::string doc = WriteWorkFile("doc.json", kDoc);
    // Uses values close to those refused above: 2400 is the next whole number below the refused
    // 2401 dpi, the German state group is given in its exact spelling, and -1,-1 shows that a
    // point may be negative and start with a hyphen.
    const VCliResult result = Run({"render", doc, "-o", WorkFile("out.png"), "--variant", "Front", "--state-group",
                                   "Zugriffsstufe-für-Werkstätten", "--highlight", "Sessions.Extended.Start",
                                   "--language", "1031", "--dpi", "2400", "--at", "-1,-1"});
    EXPECT_EQ(result.mStatus, 0) << result.mErr;
    // The point lies left of and above the image, so it meets no state; its output line holds the
    // point, a tab and a hyphen in place of a state.
    EXPECT_NE(result.mOut.find("-1,-1\t-"), std::string::npos) << result.mOut;
    EXPECT_TRUE(std::filesystem::exists(Work() / "out.png"));
}

// A description that cannot be loaded, and the spot in it that the message must point to.
struct VBadFileCase {
    const char* mName;
    const char* mContent;  // null: the file does not exist
    const char* mPlace;    // the place the message must name
};

void PrintTo(const VBadFileCase& c, std::ostream* pOut) {
    *pOut << c.mName;
}

const VBadFileCase kBadFiles[] = {
    {"Missing", nullptr, ""},
    {"Empty", "", ""},
    {"MalformedJson", "{\n  \"languages\": [,]\n}\n", ":2:"},
    {"WrongType", R"({"languages": 5, "stateGroups": [], "protocolServices": [], "variants": []})", "/languages"},
    {"UnknownStateInTransition",
     R"({"languages": [{"id": 1033, "name": "English"}], "defaultLanguage": 1033,
        "stateGroups": [{"id": "Session", "name": "Session", "states": [{"id": "Default", "name": "Default"}]}],
        "protocolServices": [{"id": "DSC", "request": "10"}],
        "variants": [{"id": "V", "name": "V", "classes": [{"id": "C", "name": "C", "instances": [{"id": "I", "name": "I",
          "services": [{"id": "S", "name": "S", "protocolService": "DSC",
                        "transitions": {"Session": [["Default", "Programming"]]}}]}]}]}]})",
     "/variants/0/classes/0/instances/0/services/0/transitions/Session/0"},
    {"DuplicateStateId",
     R"({"languages": [], "stateGroups": [{"id": "Session", "name": "Session",
        "states": [{"id": "Default", "name": "Default"}, {"id": "Default", "name": "Again"}]}],
        "protocolServices": [], "variants": []})",
     "/stateGroups/0/states/1"},
    {"UnknownField",
     R"({"languages": [], "stateGroups": [{"id": "Session", "name": "Session",
        "states": [{"id": "Default", "name": "Default", "colour": "red"}]}], "protocolServices": [], "variants": []})",
     "/stateGroups/0/states/0/colour"},
    {"MissingField",
     R"({"languages": [], "stateGroups": [{"id": "Session", "name": "Session", "states": [{"name": "Default"}]}],
        "protocolServices": [], "variants": []})",
     "/stateGroups/0/states/0"},
    {"BadHexRequest",
     R"({"languages": [], "stateGroups": [], "protocolServices": [{"id": "DSC", "request": "1G"}], "variants": []})",
     "/protocolServices/0/request"},
};

class VBadFileTest : public VCliTest, public ::testing::WithParamInterface<VBadFileCase> {
protected:
    // Writes the file of the current case and returns its path; for a case without content it
    // returns a path at which nothing was created.
    std::string File() const {
        if (GetParam().mContent == nullptr) {
            return WorkFile("absent.json");
        }
        return WriteWorkFile("bad.json", GetParam().mContent);
    }
};

TEST_P(VBadFileTest, RenderAndListExitWithTwoNamingFileAndPlace) {
    // Has to run before the listing in the next line, so that `before` already holds bad.json;
    // taken earlier, the listing would make the test's own file look like one the program wrote.
    const std::string file = File();
    const std::set<std::string> before = WorkEntries();
    // Both commands must report the file in the same way. The render line names no variant or
    // state group, so the fault in the file has to be what is reported, not a missing choice. The
    // vector type is spelled out because nested braces alone would not tell the loop what to
    // build.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"render", file, "-o", WorkFile("out.png")},
                                                 std::vector<std::string>{"list", file}}) {
        const VCliResult result = Run(args);
        EXPECT_EQ(result.mStatus, 2) << args[0] << ": " << result.mErr;
        EXPECT_EQ(Lines(result.mErr).size(), 1u) << result.mErr;
        // Compares the file's name without its directory, so it does not matter how the message
        // spells the path.
        EXPECT_NE(result.mErr.find(std::filesystem::path(file).filename().string()), std::string::npos) << result.mErr;
        EXPECT_NE(result.mErr.find(GetParam().mPlace), std::string::npos) << result.mErr;
        EXPECT_EQ(result.mOut, "");
        // Checked after each of the two commands, so a file left by the first is not blamed on the
        // second.
        EXPECT_EQ(WorkEntries(), before);
        EXPECT_TRUE(TempEntries().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(BadFiles, VBadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.mName); });

// Help is a success and not an error: status 0, with the text on standard output, for the program
// itself and for the two commands tried here.
TEST_F(VCliTest, HelpDescribesEveryCommandAndOption) {
    const VCliResult top = Run({"--help"});
    EXPECT_EQ(top.mStatus, 0);
    EXPECT_NE(top.mOut.find("render"), std::string::npos);
    EXPECT_NE(top.mOut.find("list"), std::string::npos);

    const VCliResult render = Run({"render", "--help"});
    EXPECT_EQ(render.mStatus, 0);
    // Options are looked up by their long names; a new option of render needs an entry here to be
    // covered.
    for (const char* pOption :
         {"FILE", "--output", "--variant", "--state-group", "--format", "--dpi", "--font", "--language",
          "--qualified-labels", "--colors", "--highlight", "--layout-tool", "--at"}) {
        EXPECT_NE(render.mOut.find(pOption), std::string::npos) << pOption;
    }

    const VCliResult list = Run({"list", "--help"});
    EXPECT_EQ(list.mStatus, 0);
    EXPECT_NE(list.mOut.find("FILE"), std::string::npos);
    // Highlighting belongs to render, so its absence shows that the help of list describes that
    // command alone.
    EXPECT_EQ(list.mOut.find("--highlight"), std::string::npos);
    // This test writes no description of its own, so the directory must still be empty after three
    // runs.
    EXPECT_TRUE(WorkEntries().empty());
}

TEST_F(VCliTest, VersionPrintsTheProjectVersion) {
    const VCliResult result = Run({"--version"});
    EXPECT_EQ(result.mStatus, 0);
    // The macro has to be a quoted string, since it is joined to the literal before it at compile
    // time. Comparing with a vector of one element also demands that nothing but this line is
    // printed.
    EXPECT_EQ(Lines(result.mOut), std::vector<std::string>{"lumivar " LUMIVAR_VERSION});
}

}  // namespace

/*
 * Checks how NInvocation::ExtractCommandLine turns the interpreter's arguments into one command
 * line: it expects the switch first, joins what follows with blanks and may remove an outer pair
 * of quotes. Each row of the table is one call with its expected result.
 */
#include "tools/interpreter/Invocation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct VInvocationCase {
    const char* mName;
    std::vector<const char*> mArguments;
    // nullopt means that the switch is missing, which differs from an empty line behind a switch
    // that is present.
    std::optional<std::string> mCommandLine;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const VInvocationCase& testCase, std::ostream* pStream) {
    *pStream << testCase.mName;
}

class Invocation : public testing::TestWithParam<VInvocationCase> {};

TEST_P(Invocation, FindsTheCommandLineBehindTheSwitch) {
    EXPECT_EQ(NInvocation::ExtractCommandLine(GetParam().mArguments), GetParam().mCommandLine);
}

// A line that starts with a quote loses that quote and the last one, wherever it stands: "a" "b"
// tail becomes a" "b tail. A single quoted program path is the exception and keeps both.
const VInvocationCase kCases[] = {
    {"WholeLineInOneArgument", {R"(/C dot -o"a b" "c")"}, R"(dot -o"a b" "c")"},
    {"LowerCaseSwitch", {"/c dot"}, "dot"},
    {"BlanksAfterTheSeparatorAreKept", {"/C   dot"}, "  dot"},
    {"SwitchWithEmptyLine", {"/C "}, ""},
    {"SwitchAlone", {"/C"}, ""},
    {"SwitchThenWordsJoinedByBlanks", {"/C", "dot", "-Tpng", "x"}, "dot -Tpng x"},
    {"LineThenMoreWords", {"/C dot", "-Tpng"}, "dot -Tpng"},
    {"LeadingQuoteLosesTheFirstAndTheLastQuote",
     {R"(/C ""/opt/my dot/dot" -o"a b" "c"")"},
     R"("/opt/my dot/dot" -o"a b" "c")"},
    {"TextBehindTheLastQuoteIsKept", {R"(/C "a" "b" tail)"}, R"(a" "b tail)"},
    {"QuotedProgramAloneKeepsItsQuotes", {R"(/C "/opt/my dot/dot")"}, R"("/opt/my dot/dot")"},
    {"QuotesNotAtTheStartAreKept", {R"(/C dot "a" "b")"}, R"(dot "a" "b")"},
    {"NoArguments", {}, std::nullopt},
    {"NoSwitch", {"dot", "-Tpng"}, std::nullopt},
    {"SwitchGluedToTheCommand", {"/Cdot"}, std::nullopt},
    {"OtherSwitch", {"/K dot"}, std::nullopt},
    {"SwitchNotFirst", {"dot", "/C"}, std::nullopt},
    {"SlashAlone", {"/"}, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Arguments, Invocation, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.mName); });

}  // namespace

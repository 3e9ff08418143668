/*
 * Checks how NCommandLine::Split cuts one command line into the words a program receives. Each
 * table row holds a line and its expected words, and one parameterized test body runs the rows of
 * all tables. The tables go from separators over the component's own commands to quotes and
 * backslashes, then to the different rules for the first word, and end with text that must pass
 * through unchanged. To cover another line, add a row to the table of its rule.
 */
#include "tools/interpreter/CommandLine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct VSplitCase {
    // Becomes part of the test's name through the generators below, so it must be unique within
    // its table and must not contain blanks or punctuation.
    const char* mName;
    std::string mLine;
    std::vector<std::string> mWords;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const VSplitCase& testCase, std::ostream* pStream) {
    *pStream << testCase.mName;
}

class CommandLineSplit : public testing::TestWithParam<VSplitCase> {};

TEST_P(CommandLineSplit, GivesTheWordsAProgramOfTheWindowsRuntimeSees) {
    // ElementsAreArray compares number, order and content, so a lost or an additional empty word
    // fails as well.
    EXPECT_THAT(NCommandLine::Split(GetParam().mLine), testing::ElementsAreArray(GetParam().mWords))
        << "line: " << GetParam().mLine;
}

// Only blanks and tabs separate words; a line feed or carriage return stays inside its word.
// Separators in front of the program name are skipped and those at the end give no empty word.
const VSplitCase kBlankCases[] = {
    {"Empty", "", {}},
    {"OnlyBlanksAndTabs", " \t  \t", {}},
    {"ProgramAlone", "dot", {"dot"}},
    {"LeadingBlanks", "  \t dot -Tpng", {"dot", "-Tpng"}},
    {"TrailingBlanksAndTabs", "dot -Tpng \t  ", {"dot", "-Tpng"}},
    {"TabsSeparate", "dot\t-Tpng\t\t-q", {"dot", "-Tpng", "-q"}},
    {"RunsOfBlanksAreOneSeparator", "p a    b", {"p", "a", "b"}},
    {"LineBreakIsPlainText", "p a\nb\r", {"p", "a\nb\r"}},
};
INSTANTIATE_TEST_SUITE_P(Blanks, CommandLineSplit, testing::ValuesIn(kBlankCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// A quote may open in the middle of a word: in -o"/tmp/x y/out.png" the quotes vanish and the
// quoted part stays joined to -o. Backslashes that do not precede a quote are kept as they are.
const VSplitCase kComponentCommandCases[] = {
    {"RenderCommand",
     R"(dot -Tpng -o"/tmp/x y/out.png" "/home/u/tmp/tempDotFile.tmp")",
     {"dot", "-Tpng", "-o/tmp/x y/out.png", "/home/u/tmp/tempDotFile.tmp"}},
    {"LayoutCommand",
     R"(dot -q -Tdot -o"/home/u/my tmp/tempCalcFile.tmp" "/home/u/my tmp/tempDotFile.tmp")",
     {"dot", "-q", "-Tdot", "-o/home/u/my tmp/tempCalcFile.tmp", "/home/u/my tmp/tempDotFile.tmp"}},
    {"DeleteCommand", R"(del "/home/u/tmp/tempCalcFile.tmp")", {"del", "/home/u/tmp/tempCalcFile.tmp"}},
    {"WindowsPathsKeepTheirBackslashes",
     R"(dot -Tpng -o"C:\out\g.png" "C:\Temp\tempDotFile.tmp")",
     {"dot", "-Tpng", R"(-oC:\out\g.png)", R"(C:\Temp\tempDotFile.tmp)"}},
};
INSTANTIATE_TEST_SUITE_P(ComponentCommands, CommandLineSplit, testing::ValuesIn(kComponentCommandCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// Inside quotes a doubled quote gives one literal quote and quoting goes on. So in """" the first
// opens, the next two give the literal quote and the last closes, which leaves a single quote as
// the word. Outside quotes a pair merely opens and closes: a""b gives ab, while a pair standing
// alone still makes an empty word.
const VSplitCase kQuoteCases[] = {
    {"QuotedBlanksStayInTheWord", R"(p "a b" c)", {"p", "a b", "c"}},
    {"QuotesInsideAWord", R"(p a"b c"d)", {"p", "ab cd"}},
    {"QuotedTab", "p \"a\tb\"", {"p", "a\tb"}},
    {"EmptyQuotesGiveAnEmptyWord", R"(p "" x)", {"p", "", "x"}},
    {"EmptyQuotesAtTheEnd", R"(p "")", {"p", ""}},
    {"EmptyQuotesInsideAWordVanish", R"(p a""b)", {"p", "ab"}},
    {"DoubledQuoteInsideQuotesIsLiteralAndQuotingStays", R"(p "a""b c")", {"p", R"(a"b c)"}},
    {"FourQuotesGiveOneQuote", R"(p """")", {"p", R"(")"}},
    {"UnclosedQuoteRunsToTheEnd", R"(p "a b  )", {"p", "a b  "}},
};
INSTANTIATE_TEST_SUITE_P(Quotes, CommandLineSplit, testing::ValuesIn(kQuoteCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// Backslashes count in pairs only in front of a quote: each pair gives one backslash, and one left
// over makes the quote literal. Three before a quote give one backslash and a literal quote; four
// give two backslashes, and the quote then opens or closes quoting. This is why a quoted path that
// ends in a backslash has to double it.
const VSplitCase kBackslashCases[] = {
    {"PlainBackslash", R"(p a\b)", {"p", R"(a\b)"}},
    {"DoubledBackslashNotBeforeAQuote", R"(p a\\b)", {"p", R"(a\\b)"}},
    {"TrailingBackslashes", R"(p a\\ C:\Temp\)", {"p", R"(a\\)", R"(C:\Temp\)"}},
    {"OneBeforeAQuoteGivesALiteralQuote", R"(p \"a b)", {"p", R"("a)", "b"}},
    {"TwoBeforeAQuoteGiveOneAndQuote", R"(p \\"a b")", {"p", R"(\a b)"}},
    {"ThreeBeforeAQuoteGiveOneAndLiteralQuote", R"(p \\\"a)", {"p", R"(\"a)"}},
    {"FourBeforeAQuoteGiveTwoAndQuote", R"(p \\\\"a b")", {"p", R"(\\a b)"}},
    {"EscapedQuoteInsideQuotes", R"(p "a\"b c")", {"p", R"(a"b c)"}},
    {"QuotedPathEndingInBackslash", R"(p "C:\Temp\\" x)", {"p", R"(C:\Temp\)", "x"}},
};
INSTANTIATE_TEST_SUITE_P(Backslashes, CommandLineSplit, testing::ValuesIn(kBackslashCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// The first word follows simpler rules, without escapes. If it starts with a quote it ends at the
// next one, even after a backslash, and text directly behind that quote starts a new word: "/opt/a
// b"c d gives three words. Otherwise it ends at the first blank and its quotes are literal, so a"b
// c" gives a"b and then c, whose trailing quote opens an empty quoted part.
const VSplitCase kProgramNameCases[] = {
    {"QuotedNameWithBlanks", R"("/opt/graph viz/dot" -Tpng)", {"/opt/graph viz/dot", "-Tpng"}},
    {"QuotedNameEndsAtItsClosingQuote", R"("/opt/a b"c d)", {"/opt/a b", "c", "d"}},
    {"BackslashesArePlainInAQuotedName", R"("C:\dir\" x)", {R"(C:\dir\)", "x"}},
    {"QuoteIsLiteralInAnUnquotedName", R"(a"b c")", {R"(a"b)", "c"}},
    {"BackslashBeforeQuoteIsPlainInAnUnquotedName", R"(a\"b c)", {R"(a\"b)", "c"}},
    {"UnclosedQuotedName", R"("/a b)", {"/a b"}},
    {"EmptyQuotedName", R"("" x)", {"", "x"}},
};
INSTANTIATE_TEST_SUITE_P(ProgramName, CommandLineSplit, testing::ValuesIn(kProgramNameCases),
                         [](const auto& info) { return std::string(info.param.mName); });

// Single quotes do not group, so 'a b' becomes two words that keep their quote characters. Bytes
// outside ASCII must come through unchanged.
const VSplitCase kPlainTextCases[] = {
    {"Utf8Text", "p \"Grüße €\" 状态 \xF0\x9F\x9A\x97", {"p", "Grüße €", "状态", "\xF0\x9F\x9A\x97"}},
    {"ShellCharactersArePlain",
     R"(p $HOME %PATH% * ? > x < y | z & w && v ; u 2>&1 `id` 'a b')",
     {"p", "$HOME", "%PATH%", "*", "?", ">", "x",    "<",    "y",  "|", "z",
      "&", "w",     "&&",     "v", ";", "u", "2>&1", "`id`", "'a", "b'"}},
    {"CaretIsPlain", R"(p a^b "c^d")", {"p", "a^b", "c^d"}},
};
INSTANTIATE_TEST_SUITE_P(PlainText, CommandLineSplit, testing::ValuesIn(kPlainTextCases),
                         [](const auto& info) { return std::string(info.param.mName); });

}  // namespace

// Tests of the reader of the layout tool's DOT output: hand-written DOT in
// the shapes the tool writes and in the other shapes DOT allows, hostile
// input, and the real Graphviz `dot` on documents with hazardous node names,
// whose positions and sizes are checked against its own JSON output.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/Files.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/RenderEnvironment.h"
#include "tests/support/ScratchDir.h"
#include "visualizer/LayoutReader.h"

namespace {

using VAttributes = std::map<std::wstring, std::wstring>;

// UTF-8 to UTF-16 code units in a wide string, as the caller converts each
// line; a byte that does not start a valid sequence becomes U+FFFD.
std::wstring Utf8ToUtf16(const std::string& text) {
    std::wstring result;
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        // These defaults cover a lead byte that fits none of the branches below, such as a stray
        // continuation byte 0x80 to 0xBF: it yields one U+FFFD and the loop moves on by one byte.
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        std::size_t extra = 0;
        // The smallest code point that needs this many bytes. It rejects overlong forms: C0 AF
        // decodes to 0x2F, which is below 0x80, so C0 becomes U+FFFD, and AF, read next as a lead,
        // becomes a second one.
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            minimum = 0x10000;
        }
        if (extra > 0) {
            // i + extra is the index of the last continuation byte, so a sequence cut off by the
            // end of the text is invalid from the start. The loop tests valid before each read,
            // which keeps byte() inside the text.
            bool valid = i + extra < text.size();
            for (std::size_t k = 1; valid && k <= extra; ++k) {
                valid = (byte(i + k) & 0xC0) == 0x80;
                code = (code << 6) | (byte(i + k) & 0x3F);
            }
            // Code points 0xD800 to 0xDFFF are refused because they are halves of UTF-16 pairs.
            // Letting them through would put lone surrogates into the result.
            if (valid && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                length = extra + 1;
            } else {
                // The length stays 1 here, so the bytes after a bad lead are looked at again. C3
                // 41 gives U+FFFD and then 'A'; skipping the whole expected length would lose the
                // 'A'.
                code = 0xFFFD;
            }
        }
        if (code >= 0x10000) {
            // Splits a code point above 0xFFFF into a surrogate pair, one half per wchar_t even
            // where wchar_t has 32 bits. For U+1F600 the rest is 0xF600: its upper ten bits 0x3D
            // give 0xD83D, its lower ten bits 0x200 give 0xDE00.
            code -= 0x10000;
            result.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<wchar_t>(code));
        }
        i += length;
    }
    return result;
}

std::vector<std::string> SplitLines(const std::string& text) {
    // As std::getline splits: at each line feed; a carriage return stays.
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t feed = text.find('\n', begin);
        // The last piece is added even when it is empty, so "a\n" gives "a" and "", and an empty
        // text gives one empty line. When begin equals the size of the text, substr is still valid
        // and returns an empty string.
        lines.push_back(text.substr(begin, feed == std::string::npos ? std::string::npos : feed - begin));
        if (feed == std::string::npos) {
            return lines;
        }
        begin = feed + 1;
    }
}

// Puts a carriage return before every line feed, in narrow and wide strings alike. One that is
// already there is not recognised: "\r\n" becomes "\r\r\n". Tests that convert both the input and
// the expected text this way still agree.
template <class Text>
Text WithCrLf(const Text& text) {
    Text result;
    for (const auto c : text) {
        if (c == '\n') {
            result += '\r';
        }
        result += c;
    }
    return result;
}

// Removes every carriage return, not just those before a line feed. It therefore undoes WithCrLf
// only for text that had none of its own.
template <class Text>
Text WithoutCr(Text text) {
    std::erase(text, '\r');
    return text;
}

// For a map this overload wins over the template above, because a non-template function is
// preferred when both match equally well. Keys are converted too, since a quoted key can hold a
// line break. Two keys that differ only in carriage returns would merge into one entry.
VAttributes WithoutCr(const VAttributes& attributes) {
    VAttributes result;
    for (const auto& [key, value] : attributes) {
        result.insert_or_assign(WithoutCr(key), WithoutCr(value));
    }
    return result;
}

// Feeds UTF-8 text line by line, as the layout run does.
VLayoutReader Read(const std::string& text, bool dropFirstLine = false) {
    VLayoutReader reader;
    const std::vector<std::string> lines = SplitLines(text);
    // dropFirstLine is for whole output of the tool, whose first line opens the graph. The
    // hand-written cases keep their first line, so an opening line in them does reach the reader.
    for (std::size_t i = dropFirstLine ? 1 : 0; i < lines.size(); ++i) {
        // The line arrives without its line feed, but in the CRLF runs it still ends in a carriage
        // return, which the reader has to deal with itself.
        reader.ReadLine(Utf8ToUtf16(lines[i]));
    }
    reader.Finish();
    return reader;
}

// Passes the lines on without conversion. This lets a test use code units that UTF-8 input cannot
// produce, put line feeds inside a single line, or call Finish with no line read before it.
VLayoutReader ReadWide(const std::vector<std::wstring>& lines) {
    VLayoutReader reader;
    for (const std::wstring& line : lines) {
        reader.ReadLine(line);
    }
    reader.Finish();
    return reader;
}

// Serves only as text for failure messages. A streamed operand of a gtest assertion is evaluated
// only when the assertion fails, so passing tests do not pay for it.
std::vector<std::wstring> Names(const VLayoutReader& reader) {
    std::vector<std::wstring> names;
    for (const VLayoutNode& node : reader.Nodes()) {
        names.push_back(node.name);
    }
    return names;
}

struct VExpectedNode {
    std::wstring name;
    VAttributes attributes;
};

void ExpectNodes(const VLayoutReader& reader, const std::vector<VExpectedNode>& expected) {
    // The loop below indexes both lists, so it must not run when their sizes differ. ASSERT_EQ
    // leaves only this function: the calling test carries on with its next case.
    ASSERT_EQ(reader.Nodes().size(), expected.size()) << ::testing::PrintToString(Names(reader));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(reader.Nodes()[i].name, expected[i].name) << "node " << i;
        // Whole maps are compared, so an attribute too many fails just like a missing or wrong
        // one. A case has to list everything its statement sets.
        EXPECT_EQ(reader.Nodes()[i].attributes, expected[i].attributes) << "node " << i;
    }
}

// The two geometries differ in every value, so a mix-up between two statements of one case shows
// up in the comparison.
const VAttributes kGeometry12 = {{L"pos", L"1,2"}, {L"width", L"1"}, {L"height", L"1"}};
const VAttributes kGeometry34 = {{L"pos", L"3,4"}, {L"width", L"2"}, {L"height", L"2"}};

// ---------------------------------------------------------------------------
// Node statements in every shape; each case read with LF and CRLF line ends

struct VNodeCase {
    const char* what;
    std::string text;
    std::vector<VExpectedNode> expected;
};

TEST(LayoutReaderNodes, StatementShapesGiveTheirNodesWithLfAndCrLf) {
    // The cases fix when a statement counts. A closed attribute list is enough, with or without
    // ';', but a bare name needs something after it: "A;\nB" gives A and no B, as the input might
    // have been cut off there. Within one statement the last value of a repeated attribute wins,
    // even over an earlier pos="9,9", while a repeated node keeps a second entry in input order.
    // An attribute without a value reads as "true".
    const std::vector<VNodeCase> cases = {
        {"one statement on one line, quoted numbers",
         "\t\"State A\" [pos=\"99,18\", width=\"1.25\", height=\"0.50\"];",
         {{L"State A", {{L"pos", L"99,18"}, {L"width", L"1.25"}, {L"height", L"0.50"}}}}},
        {"one attribute per line, unquoted name and numbers",
         "\tDefault\t[color=black,\n\t\theight=0.5,\n\t\tpos=\"55.245,180\",\n\t\tstyle=bold,\n\t\twidth=1.2457];",
         {{L"Default",
           {{L"color", L"black"},
            {L"height", L"0.5"},
            {L"pos", L"55.245,180"},
            {L"style", L"bold"},
            {L"width", L"1.2457"}}}}},
        {"any order, numbers with and without quotes",
         "A [width=1, height=\"1\", pos=\"1,2\"];",
         {{L"A", kGeometry12}}},
        {"quoted keys, no separators", "A [\"height\"=1 \"pos\"=\"1,2\" width=1]", {{L"A", kGeometry12}}},
        {"semicolons between attributes", "A [pos=\"1,2\"; width=1; height=1];", {{L"A", kGeometry12}}},
        {"blanks around '='", "A [ pos = \"1,2\" , width = 1 , height = 1 ] ;", {{L"A", kGeometry12}}},
        {"no ';', next statement on the next line",
         "A [pos=\"1,2\", width=1, height=1]\nB [pos=\"3,4\", width=2, height=2]",
         {{L"A", kGeometry12}, {L"B", kGeometry34}}},
        {"two statements on one line",
         "A [pos=\"1,2\",width=1,height=1]; B [pos=\"3,4\",width=2,height=2];",
         {{L"A", kGeometry12}, {L"B", kGeometry34}}},
        {"bracket and each piece on lines of their own",
         "A\n[\npos\n=\n\"1,2\"\n,\nwidth=1,height=1\n]\n;",
         {{L"A", kGeometry12}}},
        {"two attribute lists", "A [pos=\"1,2\"] [width=1, height=1];", {{L"A", kGeometry12}}},
        {"later attribute of a statement wins",
         "A [pos=\"9,9\", width=1, pos=\"1,2\", height=1];",
         {{L"A", kGeometry12}}},
        {"attribute without value",
         "A [pos=\"1,2\", fixedsize];",
         {{L"A", {{L"pos", L"1,2"}, {L"fixedsize", L"true"}}}}},
        {"node without attributes", "A;\nB", {{L"A", {}}}},
        {"port and compass point after the name", "A:p:n [pos=\"1,2\", width=1, height=1];", {{L"A", kGeometry12}}},
        {"value continued with backslash and line break",
         "A [pos=\"1,\\\n2\", width=1, height=1];",
         {{L"A", kGeometry12}}},
        {"later duplicate kept as its own entry, in order",
         "A [pos=\"1,2\", width=1, height=1];\nB [pos=\"1,2\", width=1, height=1];\nA [pos=\"3,4\", width=2, height=2];",
         {{L"A", kGeometry12}, {L"B", kGeometry12}, {L"A", kGeometry34}}},
        {"edge line, then a node without ';'",
         "a -> b [pos=\"e,9,9 9,9\"]\nB [pos=\"3,4\", width=2, height=2]",
         {{L"B", kGeometry34}}},
        {"edge without attributes or ';', then a node",
         "a -> b\nB [pos=\"3,4\", width=2, height=2];",
         {{L"B", kGeometry34}}},
        {"node inside a subgraph",
         "subgraph cluster_0 {\n\tgraph [bb=\"9,9,9,9\"];\n\tA [pos=\"1,2\", width=1, height=1];\n}\nB [pos=\"3,4\", width=2, height=2];",
         {{L"A", kGeometry12}, {L"B", kGeometry34}}},
        {"node inside anonymous braces", "{ A [pos=\"1,2\", width=1, height=1] }", {{L"A", kGeometry12}}},
        {"the graph's opening line not dropped",
         "digraph {\n\tA [pos=\"1,2\", width=1, height=1];\n}",
         {{L"A", kGeometry12}}},
        {"strict graph with a name",
         "strict digraph G {\nA [pos=\"1,2\", width=1, height=1];\n}",
         {{L"A", kGeometry12}}},
        {"the graph's closing brace and trailing empty line",
         "A [pos=\"1,2\", width=1, height=1];\n}\n",
         {{L"A", kGeometry12}}},
    };
    for (const VNodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("LF");
            ExpectNodes(Read(c.text), c.expected);
        }
        {
            SCOPED_TRACE("CRLF");
            // The expectation is not converted, because no value in these cases keeps a line
            // break. The one break inside a string follows a backslash, and there the carriage
            // return has to vanish together with the line feed.
            ExpectNodes(Read(WithCrLf(c.text)), c.expected);
        }
    }
}

TEST(LayoutReaderNodes, LineFeedInsideALineIsALineBreak) {
    // All of this goes through a single ReadLine call. Backslash, CR and LF join "A" and "B" to
    // AB, the next break separates the statement for C, and D is a bare name at the end of the
    // input and gives no node.
    ExpectNodes(ReadWide({L"\"A\\\r\nB\" [pos=\"1,2\"]\r\nC [pos=\"3,4\"]\nD"}),
                {{L"AB", {{L"pos", L"1,2"}}}, {L"C", {{L"pos", L"3,4"}}}});
}

// ---------------------------------------------------------------------------
// Names: quoting, escapes, continuation, concatenation, non-ASCII

struct VNameCase {
    const char* what;
    std::string id;  // the name as written in DOT
    // UTF-16 code units, one per wchar_t. A character above U+FFFF takes two elements whatever the
    // width of wchar_t, which is why the emoji case builds its string from two numbers instead of
    // a wide literal.
    std::wstring expected;
};

TEST(LayoutReaderNames, IdsGiveTheNameWithQuotingUndone) {
    const std::vector<VNameCase> cases = {
        {"plain identifier", "State_1", L"State_1"},
        {"quoted with blanks", "\"State A\"", L"State A"},
        {"escaped quote", "\"say \\\"hi\\\"\"", L"say \"hi\""},
        {"escaped backslash", "\"back\\\\slash\"", L"back\\slash"},
        {"escaped backslash at the end", "\"end\\\\\"", L"end\\"},
        {"backslash then escaped quote", "\"a\\\\\\\"b\"", L"a\\\"b"},
        {"two escaped backslashes", "\"\\\\\\\\\"", L"\\\\"},
        {"other backslash sequences kept", "\"a\\nb\\N\\l\\x\"", L"a\\nb\\N\\l\\x"},
        {"line break inside quotes", "\"line1\nline2\"", L"line1\nline2"},
        {"escaped backslash before a line break", "\"d\\\\\nx\"", L"d\\\nx"},
        {"continuation removed with the line break", "\"ab\\\ncd\"", L"abcd"},
        {"continuation right after an escaped quote", "\"a\\\"\\\nb\"", L"a\"b"},
        {"punctuation inside quotes", "\"x->y--z[a];{b}=c,d:e\"", L"x->y--z[a];{b}=c,d:e"},
        {"tab and carriage return inside quotes", "\"tab\there\rcr\"", L"tab\there\rcr"},
        {"CR LF inside quotes", "\"two\r\nlines\"", L"two\r\nlines"},
        {"CR LF inside an HTML-like string", "<a\r\nb>", L"a\r\nb"},
        {"leading percent written escaped", "\"\\%Load\"", L"%Load"},
        {"escaped percent elsewhere", "\"50\\%\"", L"50%"},
        {"escaped backslash before a percent", "\"\\\\%x\"", L"\\%x"},
        {"empty quoted name", "\"\"", L""},
        {"concatenated strings", "\"Sta\" + \"te\"+\"A\"", L"StateA"},
        {"concatenation over lines", "\"Sta\"\n+\n\"teA\"", L"StateA"},
        {"HTML-like, nested", "<<b>bold</b> x>", L"<b>bold</b> x"},
        {"negative numeral", "-1.5", L"-1.5"},
        {"numeral without leading digit", "-.5", L"-.5"},
        {"numeral", "42", L"42"},
        {"quoted keyword node", "\"node\"", L"node"},
        {"quoted keyword graph", "\"graph\"", L"graph"},
        {"quoted keyword edge", "\"edge\"", L"edge"},
        {"quoted keyword subgraph", "\"subgraph\"", L"subgraph"},
        {"quoted keyword digraph", "\"digraph\"", L"digraph"},
        {"quoted keyword strict", "\"strict\"", L"strict"},
        {"word that only contains a keyword", "nodes", L"nodes"},
        {"umlauts and euro, unquoted", "Grüße€", L"Gr\u00fc\u00dfe\u20ac"},
        {"Greek and CJK, quoted", "\"Ω 状态\"", L"\u03a9 \u72b6\u6001"},
        {"emoji as a surrogate pair", "\"😀\"",
         std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}},
    };
    for (const VNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(crlf ? "CRLF" : "LF");
            // Inside a string the line break stays as written.
            const std::string text = "\t" + c.id + "\t[pos=\"1,2\"];";
            // Converting the expected name as well covers both kinds of break. "line1\nline2" must
            // come back with CR LF inside, while the continued "abcd" has no line feed to convert,
            // so there the reader must drop the carriage return too.
            ExpectNodes(Read(crlf ? WithCrLf(text) : text),
                        {{crlf ? WithCrLf(c.expected) : c.expected, {{L"pos", L"1,2"}}}});
        }
    }
}

TEST(LayoutReaderNames, WideUnitsOfAnyValueBelongToTheName) {
    // A full surrogate pair, a lone low surrogate, 0xFFFF and -1 stand in the middle of the name.
    // A reader that took one of these values for an end mark would cut the name off before the Z.
    const std::wstring name = {L'A',
                               static_cast<wchar_t>(0xD83D),
                               static_cast<wchar_t>(0xDE00),
                               static_cast<wchar_t>(0xDC00),
                               static_cast<wchar_t>(0xFFFF),
                               static_cast<wchar_t>(-1),
                               L'Z'};
    ExpectNodes(ReadWide({name + L" [pos=\"1,2\"];"}), {{name, {{L"pos", L"1,2"}}}});
}

// ---------------------------------------------------------------------------
// Statements that are not nodes

TEST(LayoutReaderNotNodes, DefaultsEdgesAndHeadersGiveNoNode) {
    // Many of these carry a pos, and some a width and height too, so having geometry cannot be
    // what makes a statement a node. Keywords count in any case, as NODE and Edge show. In "-1.5
    // -> 2" the first minus belongs to a numeral and not to an arrow. The label that contains a
    // complete node statement must stay plain text.
    const std::vector<std::string> cases = {
        "\tnode [label=\"\\N\"];",
        "NODE [pos=\"1,2\", width=1, height=1];",
        "Edge [pos=\"1,2\"]",
        "edge\n[pos=\"1,2\"];",
        "graph [pos=\"1,2\", width=1, height=1];",
        "\tDefault -> Extended\t[arrowhead=normal, label=\"10 03\", lp=\"67.2,139.5\", pos=\"e,55.245,117.11 55.245,161.86\"];",
        "a -- b [pos=\"1,2\"];",
        "a -> b -> c;",
        "\"a\" -> \"b\" [pos=\"1,2\"]",
        "-1.5 -> 2 [pos=\"1,2\"];",
        "a:p -> b:q:n [pos=\"1,2\"];",
        "a\n->\nb\n[pos=\"1,2\",\nwidth=1];",
        "\"x\" -> \"y\" [label=\"A [pos=\\\"1,2\\\"];\"];",
        "digraph G {",
        "strict digraph {",
        "graph G {",
        "subgraph S {",
        "bb=\"0,0,1,2\";",
        "",
        ";;;",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Read(text).Nodes().size(), 0u) << ::testing::PrintToString(Names(Read(text)));
        EXPECT_EQ(Read(WithCrLf(text)).Nodes().size(), 0u);
    }
}

// ---------------------------------------------------------------------------
// Graph attributes

struct VGraphCase {
    const char* what;
    std::string text;
    VAttributes expected;
};

TEST(LayoutReaderGraph, GraphAttributesAreTakenFromTheGraphOnly) {
    // Later graph statements are merged key by key: the second one replaces bb but leaves dpi at
    // 72. Inside a subgraph neither form sets anything, and after its closing brace label=y counts
    // for the graph again. A list that is never closed adds nothing, so the cut-off bb="9 does not
    // disturb the earlier value, whereas a complete name = value at the end counts without ';'.
    const std::vector<VGraphCase> cases = {
        {"as the tool writes them",
         "\tgraph [bb=\"0,0,110.49,198\",\n\t\tdpi=96\n\t];\n\tnode [label=\"\\N\"];",
         {{L"bb", L"0,0,110.49,198"}, {L"dpi", L"96"}}},
        {"later statements win", "graph [bb=\"1\", dpi=72];\ngraph [bb=\"2\"];", {{L"bb", L"2"}, {L"dpi", L"72"}}},
        {"keyword in capitals", "GRAPH [bb=\"0,0,1,1\"];", {{L"bb", L"0,0,1,1"}}},
        {"statements name = value", "bb=\"0,0,1,2\";\nrankdir = LR", {{L"bb", L"0,0,1,2"}, {L"rankdir", L"LR"}}},
        {"subgraph attributes are not the graph's",
         "graph [bb=\"0,0,1,1\"];\nsubgraph cluster_a {\n\tgraph [bb=\"9,9,9,9\"];\n\tlabel=x;\n}\nlabel=y;",
         {{L"bb", L"0,0,1,1"}, {L"label", L"y"}}},
        {"node, edge and node defaults are not",
         "node [bb=\"1\"];\nedge [dpi=1];\nA [bb=\"2\"];\na -> b [bb=\"3\"];",
         {}},
        {"quoted keyword is a node, not the graph", "\"graph\" [bb=\"1\"];", {}},
        {"cut off at the end", "graph [bb=\"0,0,1,1\"];\ngraph [bb=\"9", {{L"bb", L"0,0,1,1"}}},
        {"cut off after '='", "bb=", {}},
    };
    for (const VGraphCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.text).GraphAttributes(), c.expected);
        EXPECT_EQ(Read(WithCrLf(c.text)).GraphAttributes(), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Cut off and malformed input: what could be read is kept

TEST(LayoutReaderDamaged, CutOffAndMalformedStatementsAreDroppedAndReadingGoesOn) {
    // A damaged statement is dropped as a whole, even if some of its attributes were complete, and
    // reading resumes with a later statement. An open quote can swallow more than its own
    // statement: in label="x];\nC [pos="3,4"]; the string runs up to the quote after pos=, and the
    // quote after 3,4 opens another one that never ends, so neither B nor C appears.
    const std::vector<VNodeCase> cases = {
        {"cut off inside brackets", "A [pos=\"1,2\", width=1, height=1];\nB [pos=\"3,4\"", {{L"A", kGeometry12}}},
        {"cut off inside a quoted name", "A [pos=\"1,2\", width=1, height=1];\n\"B", {{L"A", kGeometry12}}},
        {"cut off inside a quoted value",
         "A [pos=\"1,2\", width=1, height=1];\nB [label=\"x];\nC [pos=\"3,4\"];",
         {{L"A", kGeometry12}}},
        {"cut off inside an HTML-like name", "A [pos=\"1,2\", width=1, height=1];\n<B", {{L"A", kGeometry12}}},
        {"cut off after '+'", "A [pos=\"1,2\", width=1, height=1];\n\"B\" +", {{L"A", kGeometry12}}},
        {"cut off after the name", "A [pos=\"1,2\", width=1, height=1];\nB", {{L"A", kGeometry12}}},
        {"cut off after an escape", "A [pos=\"1,2\", width=1, height=1];\n\"B\\", {{L"A", kGeometry12}}},
        {"bracket inside a list", "A [pos=[1]];\nB [pos=\"3,4\", width=2, height=2];", {{L"B", kGeometry34}}},
        {"nested brackets hide what they hold",
         "A [label=[[1]] D [pos=\"9,9\"]];\nB [pos=\"3,4\", width=2, height=2];",
         {{L"B", kGeometry34}}},
        {"stray '=' inside a list", "A [pos=\"1,2\" = ];\nB [pos=\"3,4\", width=2, height=2];", {{L"B", kGeometry34}}},
        {"list never closed before the brace",
         "A [pos=\"1,2\"\n}\nB [pos=\"3,4\", width=2, height=2];",
         {{L"B", kGeometry34}}},
        {"list without a name", "[pos=\"1,2\"]\nB [pos=\"3,4\", width=2, height=2];", {{L"B", kGeometry34}}},
        {"stray punctuation", "] ; = , : -> -- + > #\nB [pos=\"3,4\", width=2, height=2];", {{L"B", kGeometry34}}},
        {"comma after a name", "A , B;\nC [pos=\"3,4\", width=2, height=2];", {{L"C", kGeometry34}}},
    };
    for (const VNodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectNodes(Read(c.text), c.expected);
        ExpectNodes(Read(WithCrLf(c.text)), c.expected);
    }
}

TEST(LayoutReaderDamaged, EmptyInput) {
    // With an empty list only Finish is called. The list of nearly empty lines below does go
    // through ReadLine, including a line that is nothing but a carriage return and a closing brace
    // with no opening one.
    EXPECT_TRUE(ReadWide({}).Nodes().empty());
    EXPECT_TRUE(ReadWide({}).GraphAttributes().empty());
    EXPECT_TRUE(ReadWide({L"", L"\r", L"", L"}"}).Nodes().empty());
}

TEST(LayoutReaderDamaged, VeryLongLinesAreReadWhole) {
    // 1 << 20 is 1048576 characters, far beyond what a line buffer of fixed size would be expected
    // to hold.
    const std::wstring longName(1 << 20, L'x');
    {
        SCOPED_TRACE("quoted 1 MB name");
        ExpectNodes(ReadWide({L"\t\"" + longName + L"\" [pos=\"1,2\"];"}), {{longName, {{L"pos", L"1,2"}}}});
    }
    {
        SCOPED_TRACE("unquoted 1 MB name");
        ExpectNodes(ReadWide({longName + L" [pos=\"1,2\"];"}), {{longName, {{L"pos", L"1,2"}}}});
    }
    {
        SCOPED_TRACE("1 MB value, then a node");
        ExpectNodes(ReadWide({L"A [label=\"" + longName + L"\", pos=\"1,2\"]; B [pos=\"3,4\"];"}),
                    {{L"A", {{L"label", longName}, {L"pos", L"1,2"}}}, {L"B", {{L"pos", L"3,4"}}}});
    }
    {
        SCOPED_TRACE("name over 100000 continued lines");
        // The opening line holds one x, each of the 100000 lines between holds one, and the last
        // line holds one, which makes the 100002 expected below. Each backslash at a line end
        // joins the next line to the same name.
        std::vector<std::wstring> lines = {L"\t\"x\\"};
        lines.insert(lines.end(), 100000, L"x\\");
        lines.push_back(L"x\" [pos=\"1,2\"];");
        ExpectNodes(ReadWide(lines), {{std::wstring(100002, L'x'), {{L"pos", L"1,2"}}}});
    }
}

TEST(LayoutReaderDamaged, DeepNestingIsCountedNotRecursed) {
    // Deep enough that a reader making one call per nesting level would be likely to run out of
    // stack.
    constexpr std::size_t kDepth = 100000;
    const std::wstring open(kDepth, L'[');
    const std::wstring close(kDepth, L']');
    {
        SCOPED_TRACE("brackets");
        // B opens 100000 brackets and D's own list adds one more level, so only the very last ']'
        // brings the depth back to zero. D must stay hidden inside, B is dropped as malformed, and
        // a count off by one would swallow C or let D out.
        ExpectNodes(ReadWide({L"A [pos=\"1,2\"];", L"B " + open + L"D [pos=\"9,9\"]" + close, L"C [pos=\"3,4\"];"}),
                    {{L"A", {{L"pos", L"1,2"}}}, {L"C", {{L"pos", L"3,4"}}}});
    }
    {
        SCOPED_TRACE("HTML-like name");
        const std::wstring html = std::wstring(kDepth, L'<') + std::wstring(kDepth, L'>');
        // Only the outermost pair of angle brackets is taken off, so 199998 of the 200000
        // characters remain as the name.
        const std::wstring name = html.substr(1, html.size() - 2);
        ExpectNodes(ReadWide({html + L" [pos=\"1,2\"];"}), {{name, {{L"pos", L"1,2"}}}});
    }
    {
        SCOPED_TRACE("braces");
        ExpectNodes(ReadWide({std::wstring(kDepth, L'{'), L"A [pos=\"1,2\"];", std::wstring(kDepth, L'}')}),
                    {{L"A", {{L"pos", L"1,2"}}}});
    }
    {
        SCOPED_TRACE("100001 quotes on one line");
        const VLayoutReader reader = ReadWide({L"A [pos=\"1,2\"];", std::wstring(kDepth + 1, L'"')});
        // The quotes form 50000 empty strings, and the last one stays open. Whether the empty
        // strings count as nodes is left open here; the check asks only that A comes first and
        // that any further node has an empty name. This assertion also guards the index 0 below.
        ASSERT_FALSE(reader.Nodes().empty());
        EXPECT_EQ(reader.Nodes()[0].name, L"A");
        for (std::size_t i = 1; i < reader.Nodes().size(); ++i) {
            EXPECT_EQ(reader.Nodes()[i].name, L"");
        }
    }
    {
        SCOPED_TRACE("100000 lines each opening a quote");
        // Three quotes per line flip the quoting state each time: the first line ends inside a
        // string, which the first quote of the second line closes. The test does not fix which
        // nodes come out of this, only that reading comes to an end and that no width turns up, as
        // the input never sets one.
        const VLayoutReader reader = ReadWide(std::vector<std::wstring>(kDepth, L"\"[pos=\"1,2\"];"));
        for (const VLayoutNode& node : reader.Nodes()) {
            EXPECT_EQ(node.attributes.count(L"width"), 0u);
        }
    }
}

// Random bytes, plain and weighted toward DOT's punctuation, must neither
// crash nor trip a sanitizer, and must give the same result with CRLF as with
// LF: every state that a line break can meet (quotes, escapes, HTML-like
// strings, pending tokens) must treat the carriage return as part of the
// break, which strings keep as written.
TEST(LayoutReaderDamaged, RandomBytesAreSurvivedAndLineEndsDoNotMatter) {
    // Quotes, backslashes and line feeds stand twice in the list and so are drawn twice as often.
    // The non-ASCII bytes at the end are drawn one at a time, which produces broken UTF-8
    // sequences as well.
    const std::string punctuation = "\"\"\\\\[]{};=,:-><+ \t\n\nab1.\xC3\xBC\xE2\x82\xAC";
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        // The standard fixes the sequence of mt19937 for a given seed, and the values are used
        // directly, without a distribution whose results could differ between libraries. The seed
        // in a failure message is therefore enough to get the same text again.
        std::mt19937 random(seed);
        std::string text;
        for (int i = 0; i < 65536; ++i) {
            const unsigned value = random();
            // Even seeds draw from the punctuation list, odd seeds take any byte value.
            char c = seed % 2 == 0 ? punctuation[value % punctuation.size()] : static_cast<char>(value & 0xFF);
            // The text must hold no carriage return of its own. Then each one in the CRLF variant
            // was added by WithCrLf, and WithoutCr on the results takes away exactly those.
            text += c == '\r' ? '\n' : c;
        }
        const VLayoutReader lf = Read(text, true);
        const VLayoutReader crlf = Read(WithCrLf(text), true);
        ASSERT_EQ(lf.Nodes().size(), crlf.Nodes().size());
        for (std::size_t i = 0; i < lf.Nodes().size(); ++i) {
            // Only the CRLF side is stripped. A carriage return in the LF result would have been
            // made up by the reader and has to show as a difference.
            ASSERT_EQ(lf.Nodes()[i].name, WithoutCr(crlf.Nodes()[i].name)) << "node " << i;
            ASSERT_EQ(lf.Nodes()[i].attributes, WithoutCr(crlf.Nodes()[i].attributes)) << "node " << i;
        }
        EXPECT_EQ(lf.GraphAttributes(), WithoutCr(crlf.GraphAttributes()));
    }
}

// ---------------------------------------------------------------------------
// The real layout tool

std::string EscapeDotName(const std::string& name) {
    // Without the doubled backslash, a name ending in one would escape the closing quote, and one
    // standing before a line break would turn into a continuation. Line breaks themselves go into
    // the quoted string unchanged.
    std::string escaped;
    for (const char c : name) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

class VRealLayoutTool : public ::testing::Test {
protected:
    void SetUp() override { NTestEnvironment::RequireDot(); }

    std::string RunDot(const std::string& format, const std::string& input) {
        const std::filesystem::path in = mDir.Path() / "in.dot";
        const std::filesystem::path out = mDir.Path() / ("out." + format);
        NTestEnvironment::WriteFile(in, input);
        const NTestEnvironment::VRunResult run =
            NTestEnvironment::TryRun({"dot", "-q", "-T" + format, "-o" + out.string(), in.string()});
        // The ASSERT macros need a function that returns void, so a failed run is only recorded
        // here and the function still goes on to read the output file.
        EXPECT_TRUE(run.mStarted && run.mStatus == 0) << "dot -T" << format << ": " << run.mErr;
        return NTestEnvironment::ReadFile(out);
    }

    // Lays out one node per name (in order, with a few edges), reads the DOT
    // output and checks every name and its geometry against the JSON output
    // of the same input.
    void CheckNames(const std::vector<std::string>& names) {
        // The names must differ from each other: a repeated one would be the same node to the
        // tool, and the node count would no longer match. All nodes are declared before the first
        // edge, so that they are created in the order of the list.
        std::string input = "digraph {\n\tgraph [dpi=96];\n\tnode [shape=box, style=bold];\n";
        for (const std::string& name : names) {
            input += "\t\"" + EscapeDotName(name) + "\";\n";
        }
        // Joins the names in separate pairs, 0 with 1, 2 with 3 and so on; with an odd count the
        // last one has no edge. The edges get a label and a pos of their own in the output, and
        // none of them may show up as a node.
        for (std::size_t i = 1; i < names.size(); i += 2) {
            input += "\t\"" + EscapeDotName(names[i - 1]) + "\" -> \"" + EscapeDotName(names[i]) +
                     "\" [label=\"10 03\", color=blue4, style=bold];\n";
        }
        input += "}\n";

        mDotOutput = RunDot("dot", input);
        // This is a second run on the same input, so the comparison relies on both runs arriving
        // at the same layout. The numbers are compared as strings, which also catches a digit lost
        // in reading.
        const nlohmann::json json = nlohmann::json::parse(RunDot("json", input));
        ASSERT_TRUE(json.contains("objects"));
        const nlohmann::json& objects = json["objects"];
        ASSERT_GE(objects.size(), names.size());

        for (const bool crlf : {false, true}) {
            SCOPED_TRACE(crlf ? "CRLF" : "LF");
            // The CRLF variant is made here from the same output, so both passes are held against
            // one set of JSON values.
            const VLayoutReader reader = Read(crlf ? WithCrLf(mDotOutput) : mDotOutput, true);
            ASSERT_EQ(reader.Nodes().size(), names.size()) << ::testing::PrintToString(Names(reader));
            for (std::size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE("node " + std::to_string(i));
                const VLayoutNode& node = reader.Nodes()[i];
                const nlohmann::json& object = objects[i];
                // Names and JSON objects are paired by their position alone. This check makes sure
                // that object i really is the node created as number i before its geometry is
                // used.
                ASSERT_EQ(object.at("_gvid").get<std::size_t>(), i);
                EXPECT_EQ(node.name, Utf8ToUtf16(crlf ? WithCrLf(names[i]) : names[i]));
                for (const char* key : {"pos", "width", "height"}) {
                    const auto found = node.attributes.find(Utf8ToUtf16(key));
                    ASSERT_NE(found, node.attributes.end()) << key;
                    EXPECT_EQ(found->second, Utf8ToUtf16(object.at(key).get<std::string>())) << key;
                }
            }
            const auto bb = reader.GraphAttributes().find(L"bb");
            ASSERT_NE(bb, reader.GraphAttributes().end());
            EXPECT_EQ(bb->second, Utf8ToUtf16(json.at("bb").get<std::string>()));
        }
    }

    NTestEnvironment::VScratchDir mDir{"layout"};
    // The DOT text of the latest CheckNames call, kept so that a test can look afterwards at how
    // the tool wrote the names.
    std::string mDotOutput;
};

TEST_F(VRealLayoutTool, HazardousNamesComeBackWithTheToolsGeometry) {
    std::string longWords;
    for (int i = 0; i < 60; ++i) {
        // Mixes escapes into a string long enough to be continued, so that line breaks can fall
        // close to them. Where i is divisible by both 7 and 5, as with 0 and 35, the first test
        // wins and a backslash is added.
        longWords += "word" + std::to_string(i) + (i % 7 == 0 ? "\\ " : i % 5 == 0 ? "\" " : " ");
    }
    std::string longEscapes;
    for (int i = 0; i < 80; ++i) {
        // Four characters per round make a name of 320. Escaping doubles the quote and the
        // backslash parts, so 480 characters are written, with hardly a place to break the line
        // that is not next to an escape.
        longEscapes += "w\" \\";
    }
    // Covers names that look like DOT syntax, keywords in several spellings, numerals, line
    // breaks, non-ASCII text and the empty name. Since CheckNames goes by position, a name added
    // here must not repeat another one.
    const std::vector<std::string> names = {
        "Default",
        "State A",
        "q\"x",
        "\"",
        "back\\slash",
        "ends with backslash\\",
        "\\\\",
        "\\N",
        "a\\nb",
        "a->b",
        "a--b",
        "[bracket]",
        "semi;colon",
        "{brace}",
        "}",
        "comma,here",
        "eq=ual",
        "  blanks  ",
        "tab\there",
        "line1\nline2",
        "ends with line break\n",
        "backslash before break\\\nx",
        "cr\rin the middle",
        "cr lf\r\ninside",
        "port:name",
        "\"a\" + \"b\"",
        "<html>",
        "Grüße €",
        "Ω",
        "中文状态",
        "emoji 😀",
        "Grüße€",
        "-1.5",
        "42",
        ".5",
        "1abc",
        "node",
        "edge",
        "graph",
        "digraph",
        "subgraph",
        "strict",
        "Node",
        "GRAPH",
        "AT&T",
        "",
        longWords,
        longEscapes,
        std::string(300, 'A'),
    };
    CheckNames(names);

    // The hazards must really have been met: the tool continued a long
    // string on the next line and wrote plain names without quotes.
    EXPECT_NE(mDotOutput.find("\\\n"), std::string::npos) << mDotOutput;
    // The tabs directly around the name show that it was written without quotes. If the tool
    // quoted all names, the unquoted path of the reader would go untested here.
    EXPECT_NE(mDotOutput.find("\tDefault\t["), std::string::npos) << mDotOutput;
    EXPECT_NE(mDotOutput.find("\t-1.5\t["), std::string::npos) << mDotOutput;
}

TEST_F(VRealLayoutTool, ManyStatesOfAStateGroup) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        // Every third name contains a blank and so has to be quoted, 67 of the 200, while the
        // others can be written plain. Both forms thus alternate in one output, together with 100
        // edges.
        names.push_back(i % 3 == 0 ? "State " + std::to_string(i) : "Session_" + std::to_string(i));
    }
    CheckNames(names);
}

}  // namespace

// Reads the DOT text that the layout tool writes back (`-Tdot`), statement by
// statement: node statements with their attributes, and the graph's own
// attributes. Edges and node or edge defaults are passed over.
//
// The text is taken apart in two stages that keep their state between lines:
// a tokenizer (identifiers, quoted strings, HTML-like strings, punctuation)
// and a statement reader driven by the tokens. Nothing already read is looked
// at again, so time and memory grow linearly with the input.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VLayoutNode {
    // The node's name with the DOT quoting and escapes undone.
    std::wstring name;
    // Every attribute of the statement, values unquoted and unescaped.
    std::map<std::wstring, std::wstring> attributes;
};

class VLayoutReader {
public:
    // Every attribute of a node is kept; or, given names, only those.
    VLayoutReader() = default;
    explicit VLayoutReader(std::vector<std::wstring> nodeAttributes) : mNodeAttributes(std::move(nodeAttributes)) {}

    // Feeds one line, without its line feed; a carriage return before the
    // line feed is part of the line break. Outside strings a line break
    // separates tokens; inside a quoted or HTML-like string it is kept as
    // written, CR LF or LF. Lines may be of any length; a statement may span
    // any number of lines.
    void ReadLine(std::wstring_view line);

    // Ends the input. A statement cut off by the end of the input is dropped.
    void Finish();

    // Node statements in the order read.
    const std::vector<VLayoutNode>& Nodes() const { return mNodes; }

    // Attributes of `graph [...]` statements (such as bb), later ones winning.
    const std::map<std::wstring, std::wstring>& GraphAttributes() const { return mGraphAttributes; }

private:
    enum class VTokenKind {
        Id,
        LeftBracket,
        RightBracket,
        LeftBrace,
        RightBrace,
        Equals,
        Comma,
        Semicolon,
        Colon,
        EdgeOp
    };

    // Where the tokenizer stands between two characters.
    enum class VScanState {
        Blank,         // between tokens
        Plain,         // inside an unquoted identifier or numeral
        Minus,         // after a '-' that may start "->", "--" or a numeral
        Quoted,        // inside a quoted string
        AfterQuoted,   // after a closing quote, where a '+' may follow
        ExpectConcat,  // after "+", waiting for the next quoted string
        Html,          // inside <...>
    };

    // What kind of statement is being read.
    enum class VStatementKind { None, Node, Edge, GraphDefaults, OtherDefaults, Header, Subgraph, Malformed };

    // Where the statement reader stands between two tokens.
    enum class VParseState {
        Start,            // no statement begun
        AfterId,          // after a node ID (or the last node ID of an edge)
        ExpectPort,       // after ':' behind a node ID
        ExpectTarget,     // after an edge operator
        ExpectValue,      // after `ID =` outside brackets
        AfterKeyword,     // after `graph`, `node` or `edge`
        SkipToBrace,      // in a graph header or subgraph head, until '{'
        ExpectKey,        // in brackets, before an attribute name
        AfterKey,         // in brackets, after an attribute name
        ExpectAttrValue,  // in brackets, after '='
        AfterAttrList,    // after ']', where another '[' may continue the statement
        Skip,             // in a malformed statement, until its end
    };

    // Tokenizer
    void ScanSegment(const wchar_t* pBegin, const wchar_t* pEnd);
    void ScanChar(wchar_t c);
    // One function per scanner state. Those returning bool return false when
    // the character ends their token and belongs to what follows.
    void ScanBlank(wchar_t c);
    bool ScanPlain(wchar_t c);
    bool ScanMinus(wchar_t c);
    void ScanQuoted(wchar_t c);
    bool ScanAfterQuoted(wchar_t c);
    bool ScanExpectConcat(wchar_t c);
    void ScanHtml(wchar_t c);
    void ScanLineBreak(bool carriageReturn);
    void EmitToken(VTokenKind kind);
    void EmitId(bool quoted);
    static bool IsPlainChar(wchar_t c);
    static bool IsBlank(wchar_t c);

    // Statement reader
    void OnToken(VTokenKind kind);
    // One function per reader state; each returns false when the token ends
    // the statement and starts the next one.
    bool HandleToken(VTokenKind kind);
    bool HandleStart(VTokenKind kind);
    bool HandleAfterId(VTokenKind kind);
    bool HandleExpectPort(VTokenKind kind);
    bool HandleExpectTarget(VTokenKind kind);
    bool HandleExpectValue(VTokenKind kind);
    bool HandleAfterKeyword(VTokenKind kind);
    bool HandleSkipToBrace(VTokenKind kind);
    bool HandleAttrList(VTokenKind kind);  // the three states inside brackets
    bool HandleExpectKey(VTokenKind kind);
    bool HandleAfterKey(VTokenKind kind);
    bool HandleExpectAttrValue(VTokenKind kind);
    bool HandleAfterAttrList(VTokenKind kind);
    bool HandleSkip(VTokenKind kind);
    void BeginStatement(VStatementKind kind, VParseState state);
    void EndStatement();
    void CommitNodeWithoutAttributes();
    void CommitAttrList();
    // Store mKey in the list being read, with `value` (moved from) or as a
    // name without value, if the statement keeps attributes.
    void KeepAttribute(std::wstring&& value);
    void KeepFlag();
    void Malformed(std::size_t bracketDepth);
    bool IsKeyword(const wchar_t* pWord) const;
    // Whether the attribute named mKey is kept: those of nodes (all, or the
    // names given) and of the graph; the others are read and dropped.
    bool KeepsAttributes() const;
    bool AtRoot() const { return mBraceDepth <= 0; }

    std::vector<VLayoutNode> mNodes;
    std::map<std::wstring, std::wstring> mGraphAttributes;
    std::vector<std::wstring> mNodeAttributes;  // the names kept; empty: all

    // Tokenizer state
    VScanState mScan = VScanState::Blank;
    std::wstring mToken;         // text of the identifier being scanned
    bool mTokenQuoted = false;   // the last ID emitted was quoted or HTML-like
    bool mEscape = false;        // inside quotes, after an unpaired backslash
    std::size_t mHtmlDepth = 0;  // open '<' inside an HTML-like string

    // Statement state
    VParseState mState = VParseState::Start;
    VStatementKind mKind = VStatementKind::None;
    bool mNodeCommitted = false;                       // the node of this statement is already in mNodes
    std::size_t mSkipDepth = 0;                        // open '[' of a malformed statement
    long mBraceDepth = 0;                              // open subgraph braces
    std::wstring mName;                                // the first ID of the statement
    std::wstring mKey;                                 // attribute name being read
    std::map<std::wstring, std::wstring> mAttributes;  // of the bracket list being read
};

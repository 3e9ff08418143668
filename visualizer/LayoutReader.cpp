// Reading the layout tool's DOT output. The tokenizer turns characters into
// tokens as they arrive; the statement reader turns tokens into nodes and
// graph attributes. Both keep their state between lines, so a statement, a
// quoted string or an HTML-like string may run over any number of lines.
#include "visualizer/LayoutReader.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

std::uint32_t Unit(wchar_t c) {
    // wchar_t may be signed; every unit of 0x80 and above (UTF-16 surrogate
    // halves included) counts as a letter of an identifier.
    return static_cast<std::uint32_t>(c);
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Changes ASCII letters only, whatever the locale; IsKeyword compares DOT keywords with it
// regardless of case.
wchar_t AsciiLower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Input

void VLayoutReader::ReadLine(std::wstring_view line) {
    // The caller splits at line feeds; a line feed that still turns up inside
    // a line is a line break all the same.
    const wchar_t* pBegin = line.data();
    const wchar_t* const pLineEnd = pBegin + line.size();
    for (;;) {
        // Without a line feed std::find returns pLineEnd, so the last or only part gets its line
        // break too. Even an empty line counts as one break, which matters when it lies inside a
        // quoted string.
        const wchar_t* const pFeed = std::find(pBegin, pLineEnd, L'\n');
        const wchar_t* pEnd = pFeed;
        const bool carriageReturn = pEnd != pBegin && *(pEnd - 1) == L'\r';
        if (carriageReturn) {
            --pEnd;  // the carriage return belongs to the line break
        }
        ScanSegment(pBegin, pEnd);
        ScanLineBreak(carriageReturn);
        if (pFeed == pLineEnd) {
            break;
        }
        pBegin = pFeed + 1;
    }
}

// Ends the input. A quoted string may still be waiting for a '+', so it is emitted now and can
// complete a statement such as `name = "value"`. A node name still waiting for its ';' or list is
// dropped by EndStatement. The nodes and graph attributes gathered so far stay for the caller.
void VLayoutReader::Finish() {
    switch (mScan) {
        case VScanState::Plain:
            EmitId(false);
            break;
        case VScanState::AfterQuoted:
            EmitId(true);
            break;
        case VScanState::Blank:
        case VScanState::Minus:
        case VScanState::Quoted:
        case VScanState::ExpectConcat:
        case VScanState::Html:
            break;  // nothing, or a string cut off
    }
    // A statement is complete at its ';' or ']'; anything else still open
    // here was cut off.
    EndStatement();
    mScan = VScanState::Blank;
    mToken.clear();
    mTokenQuoted = false;
    mEscape = false;
    mHtmlDepth = 0;
    mBraceDepth = 0;
}

// ---------------------------------------------------------------------------
// Tokenizer

bool VLayoutReader::IsPlainChar(wchar_t c) {
    // A minus sign is not among these: ScanMinus decides whether it starts a number or an edge
    // operator.
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || IsDigit(c) || c == L'_' || c == L'.' ||
           Unit(c) >= 0x80;
}

bool VLayoutReader::IsBlank(wchar_t c) {
    // The line feed is missing here because ReadLine splits at it and ScanLineBreak deals with it.
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

void VLayoutReader::ScanSegment(const wchar_t* pBegin, const wchar_t* pEnd) {
    for (const wchar_t* p = pBegin; p != pEnd; ++p) {
        // Inside a token, what ScanChar would only add to it is taken as one
        // run: up to the next quote or backslash of a quoted string, the next
        // angle bracket of an HTML-like string, the end of an identifier.
        const wchar_t* pRunEnd = p;
        // The run starts out empty, so in the other states, and right after a backslash, the
        // character goes straight to ScanChar. For `"ab\"c"` the runs are `ab` and `c`; the quotes
        // and the backslash go through ScanChar one at a time.
        switch (mScan) {
            case VScanState::Quoted:
                if (!mEscape) {
                    pRunEnd = std::find_if(p, pEnd, [](wchar_t c) { return c == L'"' || c == L'\\'; });
                }
                break;
            case VScanState::Html:
                pRunEnd = std::find_if(p, pEnd, [](wchar_t c) { return c == L'<' || c == L'>'; });
                break;
            case VScanState::Plain:
                pRunEnd = std::find_if_not(p, pEnd, IsPlainChar);
                break;
            case VScanState::Blank:
            case VScanState::Minus:
            case VScanState::AfterQuoted:
            case VScanState::ExpectConcat:
                break;
        }
        mToken.append(p, pRunEnd);
        p = pRunEnd;
        // A run may reach the end of the segment; stopping here keeps pEnd from being read and the
        // loop from stepping past it.
        if (p == pEnd) {
            break;
        }
        ScanChar(*p);
    }
}

void VLayoutReader::ScanChar(wchar_t c) {
    // Each state either takes the character or ends its token and hands the
    // character on to Blank, which always takes it.
    bool taken = true;
    switch (mScan) {
        case VScanState::Blank:
            ScanBlank(c);
            break;
        case VScanState::Plain:
            taken = ScanPlain(c);
            break;
        case VScanState::Minus:
            taken = ScanMinus(c);
            break;
        case VScanState::Quoted:
            ScanQuoted(c);
            break;
        case VScanState::AfterQuoted:
            taken = ScanAfterQuoted(c);
            break;
        case VScanState::ExpectConcat:
            taken = ScanExpectConcat(c);
            break;
        case VScanState::Html:
            ScanHtml(c);
            break;
    }
    // In `a[` the bracket first ends the identifier, which is emitted, and is then scanned again
    // as a token of its own. The tokens therefore arrive in the order of the text.
    if (!taken) {
        mScan = VScanState::Blank;
        ScanBlank(c);
    }
}

void VLayoutReader::ScanBlank(wchar_t c) {
    switch (c) {
        case L'"':
            mToken.clear();
            mEscape = false;
            mScan = VScanState::Quoted;
            return;
        case L'<':
            mToken.clear();
            // The opening bracket counts as the first level, so the string ends when the depth is
            // back at 0.
            mHtmlDepth = 1;
            mScan = VScanState::Html;
            return;
        case L'-':
            // Nothing is emitted yet: the next character tells whether this is `->`, `--`, a
            // negative number or a stray sign.
            mScan = VScanState::Minus;
            return;
        case L'[':
            EmitToken(VTokenKind::LeftBracket);
            return;
        case L']':
            EmitToken(VTokenKind::RightBracket);
            return;
        case L'{':
            EmitToken(VTokenKind::LeftBrace);
            return;
        case L'}':
            EmitToken(VTokenKind::RightBrace);
            return;
        case L'=':
            EmitToken(VTokenKind::Equals);
            return;
        case L',':
            EmitToken(VTokenKind::Comma);
            return;
        case L';':
            EmitToken(VTokenKind::Semicolon);
            return;
        case L':':
            EmitToken(VTokenKind::Colon);
            return;
        default:
            if (IsPlainChar(c)) {
                mToken.assign(1, c);
                mScan = VScanState::Plain;
            }
            // Blanks and stray characters separate tokens.
            return;
    }
}

// The character that ends an identifier is not part of it; returning false has ScanChar read it
// again as Blank.
bool VLayoutReader::ScanPlain(wchar_t c) {
    if (IsPlainChar(c)) {
        mToken.push_back(c);
        return true;
    }
    EmitId(false);
    return false;
}

// Both edge operators give the same token, as directed and undirected edges are read alike. `-5`
// and `-.5` become identifiers that keep their sign.
bool VLayoutReader::ScanMinus(wchar_t c) {
    if (c == L'>' || c == L'-') {
        mScan = VScanState::Blank;
        EmitToken(VTokenKind::EdgeOp);
        return true;
    }
    if (IsDigit(c) || c == L'.') {
        mToken.assign(1, L'-');
        mToken.push_back(c);
        mScan = VScanState::Plain;
        return true;
    }
    return false;  // a lone '-' is dropped
}

// The escape is kept in a member, not looked ahead for, so that a backslash as the last character
// of a line is still pending when ScanLineBreak runs.
void VLayoutReader::ScanQuoted(wchar_t c) {
    if (mEscape) {
        mEscape = false;
        // \" and \\ stand for the character, and so does \%, the form a
        // name beginning with '%' is written in (DotEscape.h); every other
        // backslash sequence is kept as written.
        if (c != L'"' && c != L'\\' && c != L'%') {
            mToken.push_back(L'\\');
        }
        mToken.push_back(c);
    } else if (c == L'\\') {
        mEscape = true;
    } else if (c == L'"') {
        mScan = VScanState::AfterQuoted;
    } else {
        mToken.push_back(c);
    }
}

// The closing quote does not emit the string at once, since a '+' may still join another one to
// it. The identifier goes out when some other character arrives, on this line or a later one, or
// at Finish.
bool VLayoutReader::ScanAfterQuoted(wchar_t c) {
    if (IsBlank(c)) {
        return true;
    }
    if (c == L'+') {
        mScan = VScanState::ExpectConcat;
        return true;
    }
    EmitId(true);
    return false;
}

bool VLayoutReader::ScanExpectConcat(wchar_t c) {
    if (IsBlank(c)) {
        return true;
    }
    if (c == L'"') {
        // mToken is not cleared here, unlike at a quote met in Blank, so the second string is
        // appended to the first.
        mEscape = false;
        mScan = VScanState::Quoted;  // "a" + "b" is one string
        return true;
    }
    // After `"a" + b` the string `a` is emitted alone and `b` is scanned as a separate identifier.
    EmitId(true);
    return false;
}

// The outermost brackets are left out and the inner ones kept: `<<b>x</b>>` gives `<b>x</b>`. The
// return on the closing bracket is what keeps it out of the token.
void VLayoutReader::ScanHtml(wchar_t c) {
    if (c == L'<') {
        ++mHtmlDepth;
    } else if (c == L'>' && --mHtmlDepth == 0) {
        mScan = VScanState::Blank;
        EmitId(true);
        return;
    }
    mToken.push_back(c);
}

// Decides what a line break means in each state. It ends an identifier and drops a lone minus,
// while a string, or the wait for a '+', carries on into the next line.
void VLayoutReader::ScanLineBreak(bool carriageReturn) {
    switch (mScan) {
        case VScanState::Plain:
            EmitId(false);
            mScan = VScanState::Blank;
            break;
        case VScanState::Minus:
            mScan = VScanState::Blank;
            break;
        case VScanState::Quoted:
            // Neither the backslash nor the break is kept: `"ab\` followed by `cd"` on the next
            // line reads as `abcd`. ReadLine has already cut off a carriage return, so this holds
            // for both kinds of line ending.
            if (mEscape) {
                mEscape = false;  // backslash at the line end: continued string
                break;
            }
            [[fallthrough]];
        case VScanState::Html:
            // A string keeps its line break as written.
            if (carriageReturn) {
                mToken.push_back(L'\r');
            }
            mToken.push_back(L'\n');
            break;
        case VScanState::Blank:
        case VScanState::AfterQuoted:
        case VScanState::ExpectConcat:
            break;
    }
}

void VLayoutReader::EmitToken(VTokenKind kind) {
    OnToken(kind);
}

// The quoted flag must be set before OnToken, because IsKeyword reads it: `"node"` in quotes is a
// node's name, not the keyword. HTML-like strings count as quoted too. Handlers may move mToken
// away or ignore it, so it is cleared afterwards in either case.
void VLayoutReader::EmitId(bool quoted) {
    mTokenQuoted = quoted;
    OnToken(VTokenKind::Id);
    mToken.clear();
}

// ---------------------------------------------------------------------------
// Statement reader

void VLayoutReader::OnToken(VTokenKind kind) {
    // A token that ends a statement without belonging to it is handed once
    // more to the next one; HandleStart takes every token.
    while (!HandleToken(kind)) {
    }
}

// pWord must be in lower case. The whole token has to match, so `Node` is the keyword `node` but
// `nodes` is not. It reads mToken, so it must run before a handler moves the token out.
bool VLayoutReader::IsKeyword(const wchar_t* pWord) const {
    if (mTokenQuoted) {
        return false;
    }
    std::size_t i = 0;
    for (; pWord[i] != L'\0'; ++i) {
        if (i >= mToken.size() || AsciiLower(mToken[i]) != pWord[i]) {
            return false;
        }
    }
    return i == mToken.size();
}

void VLayoutReader::BeginStatement(VStatementKind kind, VParseState state) {
    EndStatement();
    mKind = kind;
    mState = state;
}

// Throws away whatever the statement has gathered without storing it, so a caller that wants the
// node must commit it first. mBraceDepth outlives the statement, and mToken is left alone because
// the token at hand may open the next one.
void VLayoutReader::EndStatement() {
    mState = VParseState::Start;
    mKind = VStatementKind::None;
    mNodeCommitted = false;
    mSkipDepth = 0;
    mName.clear();
    mKey.clear();
    mAttributes.clear();
}

// Gives up on the statement and lets HandleSkip look for its end. bracketDepth is the number of
// square brackets open at this point, not counting the current token if it is handed on.
void VLayoutReader::Malformed(std::size_t bracketDepth) {
    mKind = VStatementKind::Malformed;
    mState = VParseState::Skip;
    mSkipDepth = bracketDepth;
}

bool VLayoutReader::KeepsAttributes() const {
    // mKey is the name of the attribute at hand.
    switch (mKind) {
        case VStatementKind::Node:
            // An empty mNodeAttributes means that every attribute of a node is kept.
            return mNodeAttributes.empty() ||
                   std::find(mNodeAttributes.begin(), mNodeAttributes.end(), mKey) != mNodeAttributes.end();
        case VStatementKind::GraphDefaults:
            return true;
        case VStatementKind::None:
        case VStatementKind::Edge:
        case VStatementKind::OtherDefaults:
        case VStatementKind::Header:
        case VStatementKind::Subgraph:
        case VStatementKind::Malformed:
            break;
    }
    return false;
}

void VLayoutReader::KeepAttribute(std::wstring&& value) {
    if (KeepsAttributes()) {
        // A name given twice in a list keeps its last value: `[x=1, x=2]` leaves x at 2.
        mAttributes.insert_or_assign(std::move(mKey), std::move(value));
    }
}

void VLayoutReader::KeepFlag() {
    // A name without a value means true.
    if (KeepsAttributes()) {
        mAttributes.insert_or_assign(std::move(mKey), L"true");
    }
}

// Records a node that is only named, as in `A;`. For an edge statement the kind is Edge by now, so
// `A -> B;` adds no node.
void VLayoutReader::CommitNodeWithoutAttributes() {
    if (mKind == VStatementKind::Node && !mNodeCommitted) {
        mNodes.push_back(VLayoutNode{std::move(mName), {}});
        mNodeCommitted = true;
    }
}

void VLayoutReader::CommitAttrList() {
    switch (mKind) {
        case VStatementKind::Node:
            if (!mNodeCommitted) {
                mNodes.push_back(VLayoutNode{std::move(mName), std::move(mAttributes)});
                mNodeCommitted = true;
            } else {
                // `A [x=1] [y=2]`: the later list adds to the same node.
                for (auto& [key, value] : mAttributes) {
                    // The last entry is still this statement's node, as no other node is added
                    // before the statement ends.
                    mNodes.back().attributes.insert_or_assign(key, std::move(value));
                }
            }
            break;
        case VStatementKind::GraphDefaults:
            // Where AtRoot() does not hold the list is dropped, so a `bb` set there does not
            // replace the one in mGraphAttributes.
            if (AtRoot()) {
                for (auto& [key, value] : mAttributes) {
                    mGraphAttributes.insert_or_assign(key, std::move(value));
                }
            }
            break;
        case VStatementKind::None:
        case VStatementKind::Edge:
        case VStatementKind::OtherDefaults:
        case VStatementKind::Header:
        case VStatementKind::Subgraph:
        case VStatementKind::Malformed:
            break;
    }
    // The maps were moved from, wholly or value by value; clearing leaves a known empty map for a
    // further list.
    mAttributes.clear();
}

bool VLayoutReader::HandleStart(VTokenKind kind) {
    switch (kind) {
        case VTokenKind::Id:
            // `graph` can open defaults (`graph [...]`) or the graph itself (`graph name {`). It
            // is taken as defaults first, and HandleAfterKeyword corrects the kind once the next
            // token is known.
            if (IsKeyword(L"graph")) {
                BeginStatement(VStatementKind::GraphDefaults, VParseState::AfterKeyword);
            } else if (IsKeyword(L"node") || IsKeyword(L"edge")) {
                // These defaults are read past: KeepsAttributes refuses them, and they are not
                // merged into the nodes that follow.
                BeginStatement(VStatementKind::OtherDefaults, VParseState::AfterKeyword);
            } else if (IsKeyword(L"digraph") || IsKeyword(L"strict")) {
                BeginStatement(VStatementKind::Header, VParseState::SkipToBrace);
            } else if (IsKeyword(L"subgraph")) {
                BeginStatement(VStatementKind::Subgraph, VParseState::SkipToBrace);
            } else {
                BeginStatement(VStatementKind::Node, VParseState::AfterId);
                // The name is taken only after BeginStatement, which clears mName through
                // EndStatement.
                mName = std::move(mToken);
            }
            break;
        case VTokenKind::LeftBrace:
            // The graph's own opening brace does not raise the depth when it follows a header:
            // HandleAfterKeyword and HandleSkipToBrace take it without counting.
            ++mBraceDepth;  // anonymous subgraph
            break;
        case VTokenKind::RightBrace:
            --mBraceDepth;
            break;
        case VTokenKind::LeftBracket:
            // A list with no statement before it, such as the one after `a -> { b c }`, is skipped
            // to its matching bracket. The depth starts at 1 because this bracket is already used
            // up.
            BeginStatement(VStatementKind::Malformed, VParseState::Skip);
            mSkipDepth = 1;
            break;
        case VTokenKind::RightBracket:
        case VTokenKind::Equals:
        case VTokenKind::Comma:
        case VTokenKind::Semicolon:
        case VTokenKind::Colon:
        case VTokenKind::EdgeOp:
            break;  // empty statement or stray punctuation
    }
    return true;
}

// Returns whether the token is used up. A handler that returns false must leave mToken as it is
// and move to another state, since OnToken hands the same token in again at once and would
// otherwise loop forever.
bool VLayoutReader::HandleToken(VTokenKind kind) {
    switch (mState) {
        case VParseState::Start:
            return HandleStart(kind);
        case VParseState::AfterId:
            return HandleAfterId(kind);
        case VParseState::ExpectPort:
            return HandleExpectPort(kind);
        case VParseState::ExpectTarget:
            return HandleExpectTarget(kind);
        case VParseState::ExpectValue:
            return HandleExpectValue(kind);
        case VParseState::AfterKeyword:
            return HandleAfterKeyword(kind);
        case VParseState::SkipToBrace:
            return HandleSkipToBrace(kind);
        case VParseState::ExpectKey:
        case VParseState::AfterKey:
        case VParseState::ExpectAttrValue:
            return HandleAttrList(kind);
        case VParseState::AfterAttrList:
            return HandleAfterAttrList(kind);
        case VParseState::Skip:
            return HandleSkip(kind);
    }
    return true;
}

// Serves the name that opens a statement as well as each target of an edge; mKind tells the two
// apart.
bool VLayoutReader::HandleAfterId(VTokenKind kind) {
    switch (kind) {
        case VTokenKind::Equals:
            // What looked like a node was a graph attribute, so its name becomes the key. In an
            // edge statement, as in `a -> b = c`, the '=' makes the statement malformed.
            if (mKind == VStatementKind::Node) {
                mKey = std::move(mName);  // `name = value` at graph level
                mState = VParseState::ExpectValue;
                return true;
            }
            Malformed(0);
            return true;
        case VTokenKind::Colon:
            mState = VParseState::ExpectPort;
            return true;
        case VTokenKind::EdgeOp:
            // From here on the statement can no longer commit a node or keep attributes. A chain
            // such as `a -> b -> c` passes through here once per operator.
            mKind = VStatementKind::Edge;
            mState = VParseState::ExpectTarget;
            return true;
        case VTokenKind::LeftBracket:
            mAttributes.clear();
            mState = VParseState::ExpectKey;
            return true;
        case VTokenKind::Semicolon:
            CommitNodeWithoutAttributes();
            EndStatement();
            return true;
        case VTokenKind::Id:
        case VTokenKind::LeftBrace:
        case VTokenKind::RightBrace:
            // The statement ended without ';'; the token opens the next.
            CommitNodeWithoutAttributes();
            EndStatement();
            return false;
        case VTokenKind::RightBracket:
            EndStatement();
            return true;
        case VTokenKind::Comma:
            Malformed(0);
            return true;
    }
    return true;
}

bool VLayoutReader::HandleExpectPort(VTokenKind kind) {
    if (kind == VTokenKind::Id) {
        // Going back to AfterId allows a second part, as in `a:port:n`, as well as an edge
        // operator or a list.
        mState = VParseState::AfterId;  // the port is not kept
        return true;
    }
    // The token is handed on to HandleSkip, so a ';' in place of the port ends the statement at
    // once instead of being swallowed.
    Malformed(0);
    return false;
}

bool VLayoutReader::HandleExpectTarget(VTokenKind kind) {
    if (kind == VTokenKind::Id) {
        mState = VParseState::AfterId;
        return true;
    }
    if (kind == VTokenKind::LeftBrace) {
        // The brace goes on to HandleStart, which raises the depth, so the matching '}' balances
        // it. The names inside are recorded as nodes.
        EndStatement();  // `a -> { b c }`: the braces are read as a subgraph
        return false;
    }
    Malformed(0);
    return false;
}

bool VLayoutReader::HandleExpectValue(VTokenKind kind) {
    if (kind == VTokenKind::Id) {
        // The value is used up in either case, but stored only where AtRoot() holds. A ';' after
        // it then reaches HandleStart as an empty statement.
        if (AtRoot()) {
            mGraphAttributes.insert_or_assign(std::move(mKey), std::move(mToken));
        }
        EndStatement();
        return true;
    }
    Malformed(0);
    return false;
}

bool VLayoutReader::HandleAfterKeyword(VTokenKind kind) {
    if (kind == VTokenKind::LeftBracket) {
        mState = VParseState::ExpectKey;
        return true;
    }
    if (mKind == VStatementKind::GraphDefaults && kind == VTokenKind::Id) {
        mKind = VStatementKind::Header;  // `graph name {`
        mState = VParseState::SkipToBrace;
        return true;
    }
    if (mKind == VStatementKind::GraphDefaults && kind == VTokenKind::LeftBrace) {
        EndStatement();  // `graph {` opens the graph itself
        return true;
    }
    // A keyword followed by anything else opens nothing; the token is read as the start of the
    // next statement.
    EndStatement();
    return false;
}

bool VLayoutReader::HandleSkipToBrace(VTokenKind kind) {
    switch (kind) {
        case VTokenKind::LeftBrace:
            // Only a subgraph's brace raises the depth; the one after a header opens the graph
            // itself.
            if (mKind == VStatementKind::Subgraph) {
                ++mBraceDepth;
            }
            EndStatement();
            return true;
        // `subgraph name;` has no body, so the statement ends without touching the depth.
        case VTokenKind::Semicolon:
            EndStatement();
            return true;
        case VTokenKind::RightBrace:
            EndStatement();
            return false;
        case VTokenKind::LeftBracket:
            // The depth is 0 here because the bracket is handed on and HandleSkip counts it
            // itself.
            Malformed(0);
            return false;
        default:
            return true;
    }
}

bool VLayoutReader::HandleAttrList(VTokenKind kind) {
    if (kind == VTokenKind::LeftBrace || kind == VTokenKind::RightBrace) {
        // The list is lost, but the brace is still counted by HandleStart, so one unclosed list
        // does not upset the nesting of what follows.
        EndStatement();  // a brace inside brackets: the list never closed
        return false;
    }
    bool taken = false;
    switch (mState) {
        case VParseState::ExpectKey:
            taken = HandleExpectKey(kind);
            break;
        case VParseState::AfterKey:
            taken = HandleAfterKey(kind);
            break;
        case VParseState::ExpectAttrValue:
            taken = HandleExpectAttrValue(kind);
            break;
        default:
            break;
    }
    if (!taken) {
        // One bracket is open, hence 1. In `A [x=1, =2]` the second '=' lands here, the rest up to
        // ']' is skipped and A is not recorded; lists committed earlier in the statement stay.
        Malformed(1);
    }
    return taken;
}

bool VLayoutReader::HandleExpectKey(VTokenKind kind) {
    switch (kind) {
        case VTokenKind::Id:
            mKey = std::move(mToken);
            mState = VParseState::AfterKey;
            return true;
        // Separators are optional and may repeat: a value returns to this state, so `[a=1 b=2]`
        // and `[a=1,,b=2]` read alike.
        case VTokenKind::Comma:
        case VTokenKind::Semicolon:
            return true;
        case VTokenKind::RightBracket:
            // An empty list commits as well, so `A []` records A without attributes.
            CommitAttrList();
            mState = VParseState::AfterAttrList;
            return true;
        default:
            return false;
    }
}

bool VLayoutReader::HandleAfterKey(VTokenKind kind) {
    switch (kind) {
        case VTokenKind::Equals:
            mState = VParseState::ExpectAttrValue;
            return true;
        case VTokenKind::Comma:
        case VTokenKind::Semicolon:
            KeepFlag();
            mState = VParseState::ExpectKey;
            return true;
        case VTokenKind::RightBracket:
            // The flag must be kept before the commit, which empties mAttributes.
            KeepFlag();
            CommitAttrList();
            mState = VParseState::AfterAttrList;
            return true;
        case VTokenKind::Id:
            // In `[bold x=1]` the name `bold` is stored as true before `x` overwrites mKey.
            KeepFlag();
            mKey = std::move(mToken);
            return true;
        default:
            return false;
    }
}

bool VLayoutReader::HandleExpectAttrValue(VTokenKind kind) {
    if (kind == VTokenKind::Id) {
        KeepAttribute(std::move(mToken));
        mState = VParseState::ExpectKey;
        return true;
    }
    return false;
}

// The node was committed at the closing bracket, so ending the statement here loses nothing.
// Another '[' starts a further list for the same statement, with mNodeCommitted still set so that
// it adds to that node.
bool VLayoutReader::HandleAfterAttrList(VTokenKind kind) {
    if (kind == VTokenKind::LeftBracket) {
        mAttributes.clear();
        mState = VParseState::ExpectKey;
        return true;
    }
    EndStatement();
    return false;
}

// Passes over a malformed statement. In `a, b [x=1; y=2];` the comma leads here with depth 0, '['
// raises it to 1, the inner ';' is ignored and ']' ends the statement.
bool VLayoutReader::HandleSkip(VTokenKind kind) {
    switch (kind) {
        case VTokenKind::LeftBracket:
            ++mSkipDepth;
            return true;
        case VTokenKind::RightBracket:
            // Depth 1 closes the outermost bracket; at depth 0 the ']' is a stray one, and ending
            // there keeps the depth from going below 0.
            if (mSkipDepth <= 1) {
                EndStatement();
            } else {
                --mSkipDepth;
            }
            return true;
        case VTokenKind::Semicolon:
            if (mSkipDepth == 0) {
                EndStatement();
            }
            return true;
        case VTokenKind::LeftBrace:
        case VTokenKind::RightBrace:
            // A brace ends the skipping at any bracket depth and is handed on to be counted, so a
            // missing ']' costs no more than the text up to the next brace.
            EndStatement();
            return false;
        default:
            return true;
    }
}

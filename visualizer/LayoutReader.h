// Reads the DOT text that the layout tool writes back (`-Tdot`), statement by
// statement: node statements with their attributes, and the graph's own
// attributes. Edges and node or edge defaults are passed over.
#pragma once

#include <map>
#include <string>
#include <vector>

struct VLayoutNode {
    // The node's name with the DOT quoting and escapes undone.
    std::wstring name;
    // Every attribute of the statement, values unquoted and unescaped.
    std::map<std::wstring, std::wstring> attributes;
};

class VLayoutReader {
public:
    // Feeds one line, without its line feed; a carriage return before the
    // line feed is part of the line break, not of the text. Lines may be of
    // any length; a statement may span any number of lines.
    void ReadLine(const std::wstring& line);

    // Ends the input. A statement cut off by the end of the input is dropped.
    void Finish();

    // Node statements in the order read.
    const std::vector<VLayoutNode>& Nodes() const { return mNodes; }

    // Attributes of `graph [...]` statements (such as bb), later ones winning.
    const std::map<std::wstring, std::wstring>& GraphAttributes() const { return mGraphAttributes; }

private:
    std::vector<VLayoutNode> mNodes;
    std::map<std::wstring, std::wstring> mGraphAttributes;
    std::wstring mPending;  // text of the statement being read
};

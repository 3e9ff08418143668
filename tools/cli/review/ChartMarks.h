// What to mark in the two drawings of one chart that changed: the states and
// edges NEW draws and OLD did not (marked in NEW's image), and those OLD drew
// and NEW does not (marked in OLD's). The marks are put on the SVG elements
// the layout tool names after the DOT's nodes and edges, so the DOT stays as
// the component writes it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/Kelmar.h"

namespace NChartMarks {

// An edge as the drawing names it: its states' node IDs (a state's name,
// unless an earlier state of the group has that name) and its label (the
// service's request bytes), in UTF-8.
struct VEdge {
    std::string mFrom;
    std::string mTo;
    std::string mLabel;
    bool operator==(const VEdge& other) const = default;
};

struct VMarks {
    std::vector<std::string> mStates;  // node IDs
    std::vector<VEdge> mEdges;
    bool Empty() const { return mStates.empty() && mEdges.empty(); }
};

struct VChartMarks {
    VMarks mRemoved;  // in OLD's drawing
    VMarks mAdded;    // in NEW's drawing
};

// One version of a chart: the variant, its group (either null where that
// version has none) and the language its names are drawn in.
struct VChart {
    const Kelmar::VVariant* pVariant = nullptr;
    const Kelmar::VStateGroup* pGroup = nullptr;
    unsigned int mLanguage = 0;
};

// States match by id, edges by source and target id and service key, an old
// key standing for the new one `renamed` maps it to. Edges are those the
// component draws: every transition of a service of an activated instance.
VChartMarks Compare(const VChart& oldChart, const VChart& newChart,
                    const std::unordered_map<std::string, std::string>& renamed);

// The SVG with `className` added to the class of each node group whose title
// is a marked state and of each edge group whose title and first label line
// are a marked edge's; with `pairsOnly` (a drawing with one edge per pair of
// states, listing its services) of each edge group whose title is the pair
// of a marked edge.
std::string MarkSvg(std::string_view svg, const VMarks& marks, const std::string& className, bool pairsOnly = false);

}  // namespace NChartMarks

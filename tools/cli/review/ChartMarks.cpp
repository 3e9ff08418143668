/*
 * Finds which states and edges two versions of a chart do not share and marks them in the rendered
 * SVG. Compare reduces each chart to two maps keyed by ids and takes the difference in both
 * directions; what it returns are the drawn names, not the ids. MarkSvg then looks those names up
 * among the titles and labels of the SVG groups, so both halves must spell node IDs and labels
 * alike.
 */
#include "tools/cli/review/ChartMarks.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "platform/Unicode.h"
#include "tools/cli/review/DescriptionDiff.h"
#include "visualizer/NodeIds.h"

namespace NChartMarks {
namespace {

std::string Utf8(std::wstring_view text) {
    return NPlatform::Utf8FromWide(std::wstring(text));
}

// An edge by ids: source, target, service key.
using VEdgeId = std::tuple<std::string, std::string, std::string>;

struct VDrawn {
    std::map<std::string, std::string> mStates;  // id to name
    std::map<VEdgeId, VEdge> mEdges;
};

// The keys decide whether two versions match, the values are what the drawing shows. A chart
// without variant or group gives empty maps, so everything in the other version counts as new or
// gone. Two services with the same source, target and key leave one edge, the later one.
VDrawn Drawn(const VChart& chart, const std::unordered_map<std::string, std::string>* pRenamed) {
    VDrawn drawn;
    if (chart.pVariant == nullptr || chart.pGroup == nullptr) {
        return drawn;
    }
    // The drawing names a state by its node ID, which for a state named like
    // an earlier one is not its name.
    NNodeIds::VNodeIds nodeIds;
    nodeIds.Make(*chart.pGroup, chart.mLanguage);
    for (auto it = chart.pGroup->States().Begin(); it != chart.pGroup->States().End(); ++it) {
        drawn.mStates[Utf8(it->Id())] = Utf8(nodeIds.Of(**it));
    }
    for (Kelmar::VDiagInstance* pInstance : chart.pVariant->DiagInstances()) {
        if (!pInstance->IsActivated()) {
            continue;
        }
        for (const auto& pService : pInstance->Services()) {
            for (const auto& pManager : pService->Transitions().Managers()) {
                if (&pManager->StateGroup() != chart.pGroup) {
                    continue;
                }
                std::string key = Utf8(pService->GetNamePaths());
                // Old keys are translated into new ones here, so Missing can compare both versions
                // by plain lookup.
                if (pRenamed != nullptr) {
                    const auto found = pRenamed->find(key);
                    key = found == pRenamed->end() ? key : found->second;
                }
                const std::string label = NDescriptionDiff::RequestText(*pService);
                for (const auto& [pFrom, pTo] : pManager->TransitionList()) {
                    drawn.mEdges[{Utf8(pFrom->Id()), Utf8(pTo->Id()), key}] =
                        VEdge{Utf8(nodeIds.Of(*pFrom)), Utf8(nodeIds.Of(*pTo)), label};
                }
            }
        }
    }
    return drawn;
}

// What `mine` draws and `theirs` does not.
VMarks Missing(const VDrawn& mine, const VDrawn& theirs) {
    VMarks marks;
    // Only the keys are compared: a state that merely got another name, or an edge whose label
    // alone changed, is not marked.
    for (const auto& [id, name] : mine.mStates) {
        if (theirs.mStates.count(id) == 0) {
            marks.mStates.push_back(name);
        }
    }
    for (const auto& [id, edge] : mine.mEdges) {
        if (theirs.mEdges.count(id) == 0) {
            marks.mEdges.push_back(edge);
        }
    }
    return marks;
}

// The text of SVG character data with its entity and character references
// resolved.
std::string Decoded(std::string_view text) {
    std::string decoded;
    // One pass, and decoded text is not looked at again: &amp;lt; becomes &lt; and stays so. An
    // ampersand without a later semicolon is copied as it stands.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t end = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (end == std::string_view::npos) {
            decoded += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        static const std::pair<std::string_view, char> kNamed[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        bool known = false;
        for (const auto& [entity, c] : kNamed) {
            if (name == entity) {
                decoded += c;
                known = true;
            }
        }
        if (!known && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* pEnd = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &pEnd, hex ? 16 : 10);
            // The whole number must parse and lie within Unicode. Above 0xFFFF it is split into a
            // surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
            if (!digits.empty() && *pEnd == '\0' && code > 0 && code <= 0x10FFFF) {
                decoded += NPlatform::Utf8FromWide(
                    code <= 0xFFFF ? std::wstring(1, static_cast<wchar_t>(code))
                                   : std::wstring{static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)),
                                                  static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF))});
                known = true;
            }
        }
        if (!known) {
            // Only the ampersand is copied; the rest of the unknown reference follows character by
            // character.
            decoded += text[i];
            continue;
        }
        // The loop's own increment then steps past the semicolon.
        i = end;
    }
    return decoded;
}

// The character data of the first `<tag ...>` ... `</tag>` in `text`.
std::optional<std::string> FirstElementText(std::string_view text, std::string_view tag) {
    const std::size_t open = text.find("<" + std::string(tag));
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t start = text.find('>', open);
    const std::size_t close = text.find("</" + std::string(tag) + ">", open);
    // A missing tag end or closing tag gives no text, so MarkSvg leaves such a group unmarked
    // unless only an edge's label is missing.
    if (start == std::string_view::npos || close == std::string_view::npos || start > close) {
        return std::nullopt;
    }
    return Decoded(text.substr(start + 1, close - start - 1));
}

}  // namespace

// Only the old chart gets the renaming, which leaves both sides in the new version's keys.
VChartMarks Compare(const VChart& oldChart, const VChart& newChart,
                    const std::unordered_map<std::string, std::string>& renamed) {
    const VDrawn before = Drawn(oldChart, &renamed);
    const VDrawn after = Drawn(newChart, nullptr);
    return {Missing(before, after), Missing(after, before)};
}

std::string MarkSvg(std::string_view svg, const VMarks& marks, const std::string& className, bool pairsOnly) {
    std::set<std::string> states(marks.mStates.begin(), marks.mStates.end());
    std::set<std::pair<std::string, std::string>> edges;
    // The key has the form of an edge title, "A->B". With pairsOnly the label is emptied here and
    // in the lookup below, so the pair alone decides.
    for (const VEdge& edge : marks.mEdges) {
        edges.emplace(edge.mFrom + "->" + edge.mTo, pairsOnly ? std::string() : edge.mLabel);
    }
    std::string marked;
    marked.reserve(svg.size() + 64);
    // Start of the part not yet copied. Text is copied only at a hit and at the end, so everything
    // but the added class stays byte for byte.
    std::size_t done = 0;
    for (std::size_t at = svg.find("<g id=\""); at != std::string_view::npos; at = svg.find("<g id=\"", at + 1)) {
        const std::size_t tagEnd = svg.find('>', at);
        const std::size_t groupEnd = svg.find("</g>", at);
        if (tagEnd == std::string_view::npos || groupEnd == std::string_view::npos) {
            break;
        }
        const std::string_view tag = svg.substr(at, tagEnd - at);
        const std::string_view group = svg.substr(tagEnd, groupEnd - tagEnd);
        const bool isNode = tag.find("class=\"node\"") != std::string_view::npos;
        const bool isEdge = tag.find("class=\"edge\"") != std::string_view::npos;
        if (!isNode && !isEdge) {
            // A group that is neither node nor edge may enclose others, as the one around the
            // whole graph does; the search goes on just behind its start and so finds the groups
            // inside it.
            continue;
        }
        const std::optional<std::string> title = FirstElementText(group, "title");
        bool hit = false;
        if (title && isNode) {
            hit = states.count(*title) != 0;
        } else if (title) {
            // Titles are compared decoded, as the SVG may write "-" and ">" as references. An edge
            // without a text element is looked up with an empty label.
            hit = edges.count({*title, pairsOnly ? std::string() : FirstElementText(group, "text").value_or("")}) != 0;
        }
        if (hit) {
            // 7 is the length of class=" and leads to the value's first character. The new name
            // goes before the closing quote, so class="node" becomes class="node x" for a
            // className of x.
            const std::size_t classAt = at + tag.find("class=\"") + 7;
            const std::size_t classEnd = svg.find('"', classAt);
            marked.append(svg.substr(done, classEnd - done));
            marked += " " + className;
            done = classEnd;
        }
    }
    marked.append(svg.substr(done));
    return marked;
}

}  // namespace NChartMarks

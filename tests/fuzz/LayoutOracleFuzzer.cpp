// The layout reader against the layout tool's own parser. A graph built from
// the input is laid out and written as DOT by the Graphviz libraries in this
// process, as `dot -Tdot` writes it; the reader and cgraph's agmemread must
// then find the same nodes, by the same names, with the same pos, width and
// height.
//
// Node names avoid what the reader treats differently from cgraph on
// purpose: "->", double quotes, backslashes and " [" (the component skips or
// never writes such names), so every difference is a fault of the reader.
// Names beginning with '%' are left out too: cgraph takes them for its own
// anonymous ids when it reads them back (the component writes them as "\%").
#include <gvc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Unicode.h"
#include "visualizer/LayoutReader.h"

namespace {

using VAttributes = std::map<std::string, std::string>;
using VNodes = std::map<std::string, VAttributes>;

const char* const kAttributes[] = {"pos", "width", "height"};

// Characters of names: letters and digits, what unquoted IDs may hold, and
// what forces quoting (blanks, punctuation the reader splits tokens at,
// keywords when whole, non-ASCII).
const std::string_view kPieces[] = {"a",    "Z",    "0",      "7",        "_",  ".", "-", " ", "=", ";", ",",
                                    "{",    "}",    ":",      "+",        "<",  ">", "]", "é", "Ω", "€", "graph",
                                    "node", "edge", "strict", "subgraph", "\t", "#", "/", "*", "'", "%"};

bool Forbidden(const std::string& name) {
    return name.empty() || name.front() == '%' || name.find("->") != std::string::npos ||
           name.find(" [") != std::string::npos;
}

// Up to eight nodes, their names from the input, then edges from the rest.
void Build(Agraph_t* pGraph, const std::uint8_t* pData, std::size_t size) {
    std::vector<Agnode_t*> nodes;
    std::size_t i = 0;
    const std::size_t count = size > 0 ? 1 + pData[i++] % 8 : 1;
    while (nodes.size() < count && i < size) {
        const std::size_t length = 1 + pData[i++] % 6;
        std::string name;
        for (std::size_t k = 0; k < length && i < size; ++k) {
            name += kPieces[pData[i++] % std::size(kPieces)];
        }
        if (!Forbidden(name)) {
            nodes.push_back(agnode(pGraph, name.data(), 1));
        }
    }
    if (nodes.empty()) {
        nodes.push_back(agnode(pGraph, const_cast<char*>("only"), 1));
    }
    for (; i + 1 < size; i += 2) {
        agedge(pGraph, nodes[pData[i] % nodes.size()], nodes[pData[i + 1] % nodes.size()], nullptr, 1);
    }
}

VNodes ByReader(std::string_view text) {
    VLayoutReader reader({L"pos", L"width", L"height"});
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        reader.ReadLine(NPlatform::WideFromUtf8(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    reader.Finish();
    VNodes nodes;
    for (const VLayoutNode& node : reader.Nodes()) {
        VAttributes& attributes = nodes[NPlatform::Utf8FromWide(node.name)];
        for (const auto& [key, value] : node.attributes) {
            attributes[NPlatform::Utf8FromWide(key)] = NPlatform::Utf8FromWide(value);
        }
    }
    return nodes;
}

// Nothing when cgraph cannot read the text: the writer leaves some names
// unquoted that its own parser refuses ("-." for one), and there is no
// oracle then.
std::optional<VNodes> ByCgraph(const char* pText) {
    VNodes nodes;
    Agraph_t* pGraph = agmemread(pText);
    if (pGraph == nullptr) {
        return std::nullopt;
    }
    for (Agnode_t* pNode = agfstnode(pGraph); pNode != nullptr; pNode = agnxtnode(pGraph, pNode)) {
        VAttributes& attributes = nodes[agnameof(pNode)];
        for (const char* pName : kAttributes) {
            if (const char* pValue = agget(pNode, const_cast<char*>(pName)); pValue != nullptr && *pValue != '\0') {
                attributes[pName] = pValue;
            }
        }
    }
    agclose(pGraph);
    return nodes;
}

void Report(const char* pWhat, const VNodes& nodes) {
    std::fprintf(stderr, "%s:\n", pWhat);
    for (const auto& [name, attributes] : nodes) {
        std::fprintf(stderr, "  [%s]", name.c_str());
        for (const auto& [key, value] : attributes) {
            std::fprintf(stderr, " %s=%s", key.c_str(), value.c_str());
        }
        std::fprintf(stderr, "\n");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    static GVC_t* const pContext = gvContext();
    Agraph_t* pGraph = agopen(const_cast<char*>("G"), Agdirected, nullptr);
    Build(pGraph, pData, size);
    if (gvLayout(pContext, pGraph, "dot") != 0) {
        agclose(pGraph);
        return 0;
    }
    char* pText = nullptr;
    unsigned int length = 0;
    if (gvRenderData(pContext, pGraph, "dot", &pText, &length) == 0 && pText != nullptr) {
        const VNodes read = ByReader(std::string_view(pText, length));
        const std::optional<VNodes> expected = ByCgraph(pText);
        if (expected && read != *expected) {
            std::fprintf(stderr, "the layout reader and cgraph disagree on:\n%.*s\n", static_cast<int>(length), pText);
            Report("reader", read);
            Report("cgraph", *expected);
            std::abort();
        }
    }
    gvFreeRenderData(pText);
    gvFreeLayout(pContext, pGraph);
    agclose(pGraph);
    return 0;
}

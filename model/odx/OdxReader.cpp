// Runs the reader over the files, in the order its steps need, and the
// steps shared by every part: failing, warning, noting where objects stand.
#include "model/odx/OdxReaderParts.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Unicode.h"

namespace Kelmar::NOdx::NReader {

bool Is(const Node& node, const char* pName) {
    return std::strcmp(node.name(), pName) == 0;
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string_view ChildText(const Node& node, const char* pChild) {
    return Trim(node.child_value(pChild));
}

std::string_view ShortName(const Node& node) {
    return ChildText(node, "SHORT-NAME");
}

std::wstring Wide(std::string_view text) {
    return NPlatform::WideFromUtf8(text);
}

VName DisplayName(const Node& node) {
    const std::string_view longName = ChildText(node, "LONG-NAME");
    return VName(Wide(longName.empty() ? ShortName(node) : longName));
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    quoted += '"';
    return quoted;
}

bool HasShortName(const Node& node) {
    Node first = node.first_child();
    while (first && first.type() != pugi::node_element) {
        first = first.next_sibling();
    }
    return first && Is(first, "SHORT-NAME");
}

std::string Step(const Node& node) {
    std::string step = node.name();
    if (const pugi::xml_attribute id = node.attribute("ID")) {
        step += "[@ID='" + Quoted(id.value()).substr(1);
        step.back() = '\'';
        step += ']';
    } else if (HasShortName(node)) {
        step += "[SHORT-NAME='" + Quoted(ShortName(node)).substr(1);
        step.back() = '\'';
        step += ']';
    } else {
        int position = 0;
        int count = 0;
        for (const Node sibling : node.parent().children(node.name())) {
            ++count;
            if (sibling == node) {
                position = count;
            }
        }
        if (count > 1) {
            step += "[" + std::to_string(position) + "]";
        }
    }
    return step;
}

std::string Path(Node node) {
    std::vector<std::string> steps;
    for (; node && node.type() == pugi::node_element; node = node.parent()) {
        steps.push_back(Step(node));
    }
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        path += "/" + *step;
    }
    return path;
}

// The two kinds of layer that are drawn.
bool IsVariant(const VLayer& layer) {
    return Is(layer.node, "BASE-VARIANT") || Is(layer.node, "ECU-VARIANT");
}

VOdxOutcome VReader::Read() {
    mpDoc = std::make_unique<VEcuDoc>();
    for (const VOdxFile* pFile : mFiles) {
        for (const Node container : pFile->xml.document_element().children("DIAG-LAYER-CONTAINER")) {
            AddContainer(container, *pFile);
        }
    }
    CheckLayers();
    ReadLanguages();
    AssignEcus();
    CountServices();
    PrepareVariants();
    // The variants are built from what was taken of the XML, which would
    // otherwise take its memory beside the document's.
    mPaths.clear();
    for (VOdxFile* pFile : mFiles) {
        pFile->xml.reset();
        std::string().swap(pFile->text);
    }
    for (const auto& pContainer : mContainers) {
        for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
            if (pLayer->drawn) {
                ReadVariant(*pLayer);
            }
        }
    }
    return VOdxOutcome{std::move(mpDoc), std::move(mWarnings)};
}

[[noreturn]] void VReader::Fail(const Node& at, const VOdxContainer& container, const std::string& message,
                                VLoadLimit limit) {
    throw VOdxError(container.pFile->name, Path(at), message, limit);
}

// Each warning once, though several ECUs or variants meet its cause.
// Returns the warning as the load gives it.
std::string VReader::Warn(const VOdxContainer& container, const std::string& message) {
    std::string warning = container.pFile->name + ": warning: " + message;
    if (mWarned.insert(warning).second) {
        mWarnings.push_back(warning);
    }
    return warning;
}

// The file, line and path of an element of one of the files read, while
// their XML is there.
VSourceLocation VReader::Location(const Node& node) const {
    for (const VOdxFile* pFile : mFiles) {
        if (node.root() != pFile->xml) {
            continue;
        }
        const std::ptrdiff_t offset = node.offset_debug();
        const std::vector<std::size_t>& starts = pFile->lineStarts;
        std::size_t line = 0;
        if (offset >= 0 && !starts.empty()) {
            line = static_cast<std::size_t>(
                std::upper_bound(starts.begin(), starts.end(), static_cast<std::size_t>(offset)) - starts.begin());
        }
        return VSourceLocation{pFile->name, line, CachedPath(node)};
    }
    return VSourceLocation{"", 0, CachedPath(node)};
}

// Path(node) from its parent's path, each element's step found once:
// finding a step reads the element's children, and the elements located
// share their ancestors.
const std::string& VReader::CachedPath(const Node& node) const {
    const auto found = mPaths.find(node.internal_object());
    if (found != mPaths.end()) {
        return found->second;
    }
    const Node parent = node.parent();
    std::string path = parent && parent.type() == pugi::node_element ? CachedPath(parent) : std::string();
    path += "/" + Step(node);
    return mPaths.emplace(node.internal_object(), std::move(path)).first->second;
}

void VReader::Locate(const void* pObject, const Node& node) {
    if (mpSources) {
        mpSources->Add(pObject, Location(node));
    }
}

std::string_view VReader::RequiredShortName(const Node& node, const VOdxContainer& container) {
    const std::string_view name = ShortName(node);
    if (name.empty()) {
        Fail(node, container, "missing SHORT-NAME");
    }
    return name;
}

// A SHORT-NAME that becomes part of a service's key, where "." separates
// the parts.
std::wstring VReader::KeyPart(const Node& node, const VOdxContainer& container) {
    const std::string_view name = RequiredShortName(node, container);
    if (name.find('.') != std::string_view::npos) {
        Fail(node, container,
             "SHORT-NAME " + Quoted(name) + " holds a \".\", which separates the parts of a service's key");
    }
    return Wide(name);
}

// Each variant's name, the charts it sees and the data of the services
// it sees, variant by variant; a SHORT-NAME two variants share is
// refused here. A variant sees the charts it defines or inherits and
// those its services' references lead into. Each chart its variants see
// is a state group per ECU; where the variants of an ECU see different
// charts of one SHORT-NAME, the one most of them see keeps the plain id,
// each other one is qualified by the layer that defines it.
void VReader::PrepareVariants() {
    IndexCharts();
    struct VPending {
        VLayer* pLayer;
        std::size_t ecu;
        std::vector<const VCommRef*> comms;
        std::vector<VResolvedRefs> refs;
        std::vector<Node> charts;
    };
    std::vector<VPending> pending;
    EcuNodeMap<std::size_t> seenBy;  // by chart and ECU, how many variants see it
    std::unordered_set<std::string_view> names;
    for (const auto& pContainer : mContainers) {
        for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
            if (!pLayer->drawn) {
                continue;
            }
            const std::string_view name = RequiredShortName(pLayer->node, *pContainer);
            if (!names.insert(name).second) {
                Fail(pLayer->node, *pContainer, "a variant named " + Quoted(name) + " is defined twice");
            }
            VPending entry{pLayer, mEcuNames.empty() ? 0 : mEcuOfVariant.at(pLayer), {}, {}, {}};
            std::unordered_set<Node, VNodeHash> charts;
            for (const VCommRef& chart : pLayer->charts.items) {
                if (charts.insert(chart.node).second) {
                    entry.charts.push_back(chart.node);
                }
            }
            for (const VCommRef& comm : pLayer->comms.items) {
                if (!Drawn(comm)) {
                    continue;
                }
                VResolvedRefs refs = ResolveRefs(comm, *pLayer, entry.ecu);
                for (const auto* pList : {&refs.transitions, &refs.preconditions}) {
                    for (const auto& [ref, node] : *pList) {
                        if (charts.insert(ChartOf(node)).second) {
                            entry.charts.push_back(ChartOf(node));
                        }
                    }
                }
                entry.comms.push_back(&comm);
                entry.refs.push_back(std::move(refs));
            }
            for (const Node& chart : entry.charts) {
                ++seenBy[EcuKey(chart, entry.ecu)];
            }
            pending.push_back(std::move(entry));
        }
    }

    // The most seen chart of each SHORT-NAME per ECU, the first on a tie.
    std::map<std::pair<std::size_t, std::string_view>, std::pair<Node, std::size_t>> plain;
    std::vector<std::pair<const VLayer*, Node>> allCharts;
    for (const auto& pContainer : mContainers) {
        for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
            for (const Node chart : pLayer->node.child("STATE-CHARTS").children("STATE-CHART")) {
                allCharts.emplace_back(pLayer, chart);
                for (std::size_t ecu = 0; ecu < std::max<std::size_t>(mEcuNames.size(), 1); ++ecu) {
                    const auto seen = seenBy.find(EcuKey(chart, ecu));
                    if (seen == seenBy.end()) {
                        continue;
                    }
                    const auto [best, added] =
                        plain.try_emplace({ecu, ShortName(chart)}, std::pair{chart, seen->second});
                    if (!added && seen->second > best->second.second) {
                        best->second = {chart, seen->second};
                    }
                }
            }
        }
    }
    for (const auto& [pLayer, chart] : allCharts) {
        std::vector<std::pair<std::size_t, std::wstring>> groups;
        const std::string_view chartName = RequiredShortName(chart, *pLayer->pContainer);
        for (std::size_t ecu = 0; ecu < std::max<std::size_t>(mEcuNames.size(), 1); ++ecu) {
            if (seenBy.count(EcuKey(chart, ecu)) == 0) {
                continue;
            }
            const bool isPlain = plain.at({ecu, chartName}).first == chart;
            groups.emplace_back(ecu, isPlain ? GroupId(chartName, ecu)
                                             : Wide(ShortName(pLayer->node)) + L"." + Wide(chartName));
        }
        ReadChart(chart, *pLayer, groups);
    }

    for (VPending& entry : pending) {
        VLayer& layer = *entry.pLayer;
        const std::string_view name = ShortName(layer.node);
        VVariantData variant{std::string(name), Wide(name), DisplayName(layer.node), Path(layer.node), {}, {}, {}, {}};
        if (mpSources) {
            variant.location = Location(layer.node);
        }
        for (std::size_t i = 0; i < entry.comms.size(); ++i) {
            variant.services.push_back(&Service(*entry.comms[i], entry.ecu, entry.refs[i]));
        }
        for (const Node& chart : entry.charts) {
            variant.groups.push_back(mGroupOf.at(EcuKey(chart, entry.ecu)));
        }
        for (const VPendingWarning& warning : mPendingGroupWarnings[&layer]) {
            variant.groupWarnings.emplace_back(warning.warning, mGroupOf.at(EcuKey(warning.chart, entry.ecu)));
        }
        layer.variant = std::move(variant);
    }
}

// Builds the variant from its prepared data alone: the XML is gone.
void VReader::ReadVariant(VLayer& layer) {
    const VOdxContainer& container = *layer.pContainer;
    const VVariantData& variant = *layer.variant;
    const auto fail = [&](const std::string& message) {
        throw VOdxError(container.pFile->name, variant.path, message);
    };
    VVariant* pVariant = mpDoc->AddVariant(variant.id, variant.displayName);
    if (!pVariant) {
        fail("a variant named " + Quoted(variant.name) + " is defined twice");
    }
    if (mpSources) {
        mpSources->Add(pVariant, variant.location);
    }
    pVariant->SetStateGroups(variant.groups);
    if (mpSources) {
        for (const auto& [warning, pGroup] : variant.groupWarnings) {
            mpSources->AddGroupWarning({warning, pGroup, pVariant});
        }
    }
    std::unordered_map<std::wstring, VDiagClassTemplate*> classes;
    for (const VServiceData* pData : variant.services) {
        const VServiceData& data = *pData;
        VDiagClassTemplate*& pClass = classes[data.classId];
        if (!pClass) {
            pClass = pVariant->AddDiagClass(data.classId, data.className);
        }
        VDiagInstance* pInstance = pClass->AddInstance(data.instanceId, data.instanceName, true);
        if (!pInstance) {
            fail("the variant sees two services named " + Quoted(NPlatform::Utf8FromWide(data.instanceId)));
        }
        VService* pService = pInstance->AddService(data.serviceId, data.serviceName, *data.pProtocol);
        for (std::size_t i = 0; i < data.transitions.size(); ++i) {
            const VChartTransition& transition = *data.transitions[i];
            VStateManager& manager = pService->Transitions().StateManager(*transition.pGroup);
            manager.AddTransition(*transition.pFrom, *transition.pTo);
            if (mpSources && data.pSources) {
                mpSources->Add(&manager, data.pSources->transitions[i], transition.pFrom);
            }
        }
        for (const auto& [pTransition, reason] : data.alternatives) {
            pService->Transitions()
                .StateManager(*pTransition->pGroup)
                .AddAlternativeTransition(*pTransition->pFrom, *pTransition->pTo, reason);
        }
        if (mpSources && data.pSources) {
            // Each manager's list is complete here, so its elements stay where they are.
            std::unordered_map<const VStateManager*, std::size_t> next;
            for (std::size_t i = 0; i < data.alternatives.size(); ++i) {
                VStateManager& manager = pService->Transitions().StateManager(*data.alternatives[i].first->pGroup);
                mpSources->Add(&manager.AlternativeTransitions()[next[&manager]++], data.pSources->alternatives[i]);
            }
        }
        for (std::size_t i = 0; i < data.preconditions.size(); ++i) {
            const auto& [pGroup, pState] = data.preconditions[i];
            VStateManager& manager = pService->Transitions().StateManager(*pGroup);
            manager.AddPrecondition(*pState);
            if (mpSources && data.pSources) {
                mpSources->Add(&manager, data.pSources->preconditions[i], pState);
            }
        }
        if (mpSources && data.pSources) {
            mpSources->Add(pService, data.pSources->service);
            mpSources->Add(pService, data.pSources->request, data.pProtocol);
        }
    }
}

}  // namespace Kelmar::NOdx::NReader

namespace Kelmar::NOdx {

VOdxOutcome Read(const std::vector<VOdxFile*>& files, std::size_t maxServices, std::size_t maxLayers,
                 VSourceMap* pSources) {
    return NReader::VReader(files, maxServices, maxLayers, pSources).Read();
}

}  // namespace Kelmar::NOdx

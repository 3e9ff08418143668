// The layers of the description, their parents, the ECUs they belong to
// and what each variant sees of its parents' services and charts.
#include "model/odx/OdxReaderParts.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kelmar::NOdx::NReader {

void VReader::AddContainer(const Node& node, const VOdxFile& file) {
    auto container = std::make_unique<VOdxContainer>();
    container->node = node;
    container->pFile = &file;
    container->shortName = ShortName(node);
    IndexIds(*container);
    VOdxContainer* pContainer = container.get();
    mContainers.push_back(std::move(container));
    if (const auto [kept, added] = mContainersByName.emplace(pContainer->shortName, pContainer); !added) {
        mRepeatedNames.emplace(std::pair{kept->second, pContainer->shortName}, pContainer);
    }
    std::vector<VLayer*>& layers = mLayersOf[pContainer];
    for (const Node child : node.children()) {
        for (const auto& list : kLayerLists) {
            if (!Is(child, list[0])) {
                continue;
            }
            for (const Node layerNode : child.children(list[1])) {
                if (mLayers.size() == mMaxLayers) {
                    Fail(layerNode, *pContainer,
                         "the description has more than " + std::to_string(mMaxLayers) +
                             " layers, the limit of the load; the file is not read",
                         VLoadLimit::Layers);
                }
                auto layer = std::make_unique<VLayer>();
                layer->node = layerNode;
                layer->pContainer = pContainer;
                layer->drawn = Is(layerNode, "BASE-VARIANT") || Is(layerNode, "ECU-VARIANT");
                layers.push_back(layer.get());
                const std::string_view layerName = ShortName(layerNode);
                if (const auto [kept, added] = mLayersByName.emplace(layerName, pContainer);
                    !added && kept->second != pContainer) {
                    mRepeatedNames.emplace(std::pair{kept->second, layerName}, pContainer);
                }
                mLayers.emplace(layerNode, std::move(layer));
            }
        }
    }
}

// The layer element a node stands in, or null.
const VLayer* VReader::LayerOf(Node node) const {
    for (; node; node = node.parent()) {
        if (const auto found = mLayers.find(node); found != mLayers.end()) {
            return found->second.get();
        }
    }
    return nullptr;
}

// The layers a variant inherits, each with its distance (the variant
// itself 0), found once per variant that needs them.
const std::unordered_map<const VLayer*, int>& VReader::Distances(const VLayer& variant) {
    auto [entry, added] = mDistances.try_emplace(&variant);
    if (!added) {
        return entry->second;
    }
    std::unordered_map<const VLayer*, int>& distances = entry->second;
    distances.emplace(&variant, 0);
    std::vector<const VLayer*> level{&variant};
    for (int distance = 1; !level.empty(); ++distance) {
        std::vector<const VLayer*> next;
        for (const VLayer* pLayer : level) {
            for (const auto& [pParent, ref] : ParentsOf(*pLayer)) {
                if (distances.emplace(pParent, distance).second) {
                    next.push_back(pParent);
                }
            }
        }
        level = std::move(next);
    }
    return distances;
}

// The layers a layer's PARENT-REFS name, each with its reference, found
// once per layer.
const std::vector<std::pair<VLayer*, Node>>& VReader::ParentsOf(const VLayer& layer) {
    auto [entry, added] = mParentsOf.try_emplace(&layer);
    if (added) {
        for (const Node parentRef : layer.node.child("PARENT-REFS").children("PARENT-REF")) {
            const auto found = mLayers.find(Resolve(parentRef, *layer.pContainer, kLayerKinds));
            if (found == mLayers.end()) {
                Fail(parentRef, *layer.pContainer, "PARENT-REF names a layer outside the layer lists of its container");
            }
            entry->second.emplace_back(found->second.get(), parentRef);
        }
    }
    return entry->second;
}

// Before any inheritance is resolved: every layer's PARENT-REFS name
// layers, none inherits from itself, and no chain of them is deeper than
// the reader follows. Each layer is visited once, without recursion.
void VReader::CheckLayers() {
    std::unordered_map<const VLayer*, int> depth;  // -1 while on the walk's path
    for (const auto& pContainer : mContainers) {
        for (VLayer* pStart : mLayersOf[pContainer.get()]) {
            if (depth.count(pStart) != 0) {
                continue;
            }
            std::vector<std::pair<VLayer*, std::size_t>> path{{pStart, 0}};
            depth[pStart] = -1;
            while (!path.empty()) {
                auto& [pLayer, next] = path.back();
                const std::vector<std::pair<VLayer*, Node>>& parents = ParentsOf(*pLayer);
                if (next < parents.size()) {
                    VLayer* pParent = parents[next++].first;
                    const auto [known, added] = depth.try_emplace(pParent, -1);
                    if (added) {
                        path.emplace_back(pParent, 0);
                    } else if (known->second < 0) {
                        Fail(pParent->node, *pParent->pContainer, "the layer inherits from itself through PARENT-REFS");
                    }
                    continue;
                }
                int deepest = 0;
                for (const auto& [pParent, ref] : parents) {
                    deepest = std::max(deepest, depth.at(pParent) + 1);
                }
                if (deepest > kMaxInheritanceDepth) {
                    Fail(pLayer->node, *pLayer->pContainer,
                         "PARENT-REFS nest deeper than " + std::to_string(kMaxInheritanceDepth) + " layers");
                }
                depth[pLayer] = deepest;
                path.pop_back();
            }
        }
    }
}

// The base variant a layer inherits first, depth first in the order of
// the PARENT-REFS; itself for a base variant; null without one.
const VLayer* VReader::BaseOf(const VLayer& layer) {
    if (Is(layer.node, "BASE-VARIANT")) {
        return &layer;
    }
    const auto [entry, added] = mBaseOf.try_emplace(&layer, nullptr);
    if (added) {
        for (const auto& [pParent, ref] : ParentsOf(layer)) {
            if (const VLayer* pBase = BaseOf(*pParent)) {
                mBaseOf[&layer] = pBase;
                return pBase;
            }
        }
    }
    return mBaseOf[&layer];
}

// The layers' ECUs: a base variant and the ECU variants that inherit from
// it are one ECU, and every layer they inherit belongs to it. Without
// several ECUs every layer belongs to the one ECU 0. Each layer is
// visited once per ECU that inherits it.
void VReader::AssignEcus() {
    std::vector<VLayer*> variants;
    for (const auto& pContainer : mContainers) {
        for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
            if (IsVariant(*pLayer)) {
                variants.push_back(pLayer);
            }
        }
    }
    std::unordered_map<const VLayer*, std::size_t> ecuOfBase;
    std::vector<std::size_t> ecuOfVariant;
    for (VLayer* pVariant : variants) {
        const VLayer* pBase = BaseOf(*pVariant);
        const VLayer* pRoot = pBase ? pBase : pVariant;
        const auto [entry, added] = ecuOfBase.emplace(pRoot, mEcuNames.size());
        if (added) {
            mEcuNames.push_back(ShortName(pRoot->node));
        }
        ecuOfVariant.push_back(entry->second);
    }
    if (mEcuNames.size() < 2) {
        mEcuNames.clear();
        return;
    }
    std::set<std::pair<const VLayer*, std::size_t>> reached;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const std::size_t ecu = ecuOfVariant[i];
        mEcuOfVariant[variants[i]] = ecu;
        std::vector<VLayer*> pending{variants[i]};
        while (!pending.empty()) {
            VLayer* pLayer = pending.back();
            pending.pop_back();
            if (!reached.emplace(pLayer, ecu).second) {
                continue;
            }
            mEcusOfLayer[pLayer].push_back(ecu);
            for (const auto& [pParent, ref] : ParentsOf(*pLayer)) {
                pending.push_back(pParent);
            }
        }
    }
}

// The ECUs whose variants see the layer's charts and services.
std::vector<std::size_t> VReader::EcusOf(const VLayer& layer) const {
    if (mEcuNames.empty()) {
        return {0};
    }
    const auto found = mEcusOfLayer.find(&layer);
    return found == mEcusOfLayer.end() ? std::vector<std::size_t>{} : found->second;
}

// The rank of a layer type in value inheritance: an object of a parent
// of a higher rank hides one of the same SHORT-NAME of a lower one.
int VReader::Rank(const Node& layer) {
    static constexpr std::pair<const char*, int> kRanks[] = {
        {"ECU-SHARED-DATA", 5}, {"ECU-VARIANT", 4}, {"BASE-VARIANT", 3}, {"FUNCTIONAL-GROUP", 2}, {"PROTOCOL", 1}};
    for (const auto& [pName, rank] : kRanks) {
        if (Is(layer, pName)) {
            return rank;
        }
    }
    return 0;
}

// Value inheritance, the one rule for every kind of object a layer sees
// by SHORT-NAME: the layer's own objects hide inherited ones of their
// name; among the parents the higher-ranked layer type wins; two parents
// of one rank offering different objects of a name the layer does not
// define itself is a conflict the file must not have. `excluded` holds,
// per parent, the names it does not pass on.
void VReader::Inherit(VLayer& layer, VSeen VLayer::*pKind, const std::vector<VLayer*>& parents,
                      const std::vector<std::unordered_set<std::string_view>>& excluded, std::vector<VCommRef> own,
                      const char* pWhat) {
    VSeen seen;
    std::vector<std::string_view> origins;  // the layer each entry comes from
    std::unordered_set<std::string_view> ownNames;
    for (const VCommRef& entry : own) {
        ownNames.insert(RequiredShortName(entry.node, *entry.pContainer));
    }
    // Inherited objects keep the place their name first takes, in the
    // order of the PARENT-REFS; an own object takes its inherited one's.
    for (std::size_t i = 0; i < parents.size(); ++i) {
        const VLayer& parent = *parents[i];
        const int rank = Rank(parent.node);
        for (const VCommRef& item : (parent.*pKind).items) {
            const std::string_view name = ShortName(item.node);
            if (excluded[i].count(name) != 0) {
                continue;
            }
            const auto [position, added] = seen.byName.emplace(name, seen.items.size());
            if (added) {
                seen.items.push_back(item);
                seen.ranks.push_back(rank);
                origins.push_back(ShortName(parent.node));
                continue;
            }
            const std::size_t at = position->second;
            if (seen.items[at].node == item.node || ownNames.count(name) != 0 || rank < seen.ranks[at]) {
                continue;
            }
            if (rank == seen.ranks[at]) {
                Fail(layer.node, *layer.pContainer,
                     "layer " + Quoted(ShortName(layer.node)) + " inherits two different " + pWhat + " named " +
                         Quoted(name) + ", from layers " + Quoted(origins[at]) + " and " +
                         Quoted(ShortName(parent.node)) + " of equal rank; the layer must define its own");
            }
            seen.items[at] = item;
            seen.ranks[at] = rank;
            origins[at] = ShortName(parent.node);
        }
    }
    for (VCommRef& entry : own) {
        const auto [position, added] = seen.byName.emplace(ShortName(entry.node), seen.items.size());
        if (added) {
            seen.items.push_back(entry);
            seen.ranks.push_back(kOwnRank);
            origins.push_back(ShortName(layer.node));
        } else {
            seen.items[position->second] = entry;
            seen.ranks[position->second] = kOwnRank;
        }
    }
    layer.*pKind = std::move(seen);
}

// What a layer sees: its parents' services, jobs and charts, less what
// it does not inherit, under its own (see Inherit).
void VReader::ResolveVisible(VLayer& layer, int depth) {
    if (layer.progress == VLayer::VProgress::Done) {
        return;
    }
    if (layer.progress == VLayer::VProgress::Resolving) {
        Fail(layer.node, *layer.pContainer, "the layer inherits from itself through PARENT-REFS");
    }
    if (depth > kMaxInheritanceDepth) {
        Fail(layer.node, *layer.pContainer,
             "PARENT-REFS nest deeper than " + std::to_string(kMaxInheritanceDepth) + " layers");
    }
    layer.progress = VLayer::VProgress::Resolving;
    VOdxContainer& container = *layer.pContainer;
    std::vector<VLayer*> parents;
    std::vector<std::unordered_set<std::string_view>> excludedComms;
    for (const auto& [pParent, parentRef] : ParentsOf(layer)) {
        VLayer& parent = *pParent;
        ResolveVisible(parent, depth + 1);
        std::unordered_set<std::string_view> excluded;
        for (const Node notInherited :
             parentRef.child("NOT-INHERITED-DIAG-COMMS").children("NOT-INHERITED-DIAG-COMM")) {
            const Node snref = notInherited.child("DIAG-COMM-SNREF");
            const std::string_view name = snref.attribute("SHORT-NAME").value();
            if (!snref || parent.comms.byName.count(name) == 0) {
                Fail(snref ? snref : notInherited, container,
                     "DIAG-COMM-SNREF " + Quoted(name) + " names nothing layer " + Quoted(ShortName(parent.node)) +
                         " offers");
            }
            excluded.insert(name);
        }
        parents.push_back(&parent);
        excludedComms.push_back(std::move(excluded));
    }
    std::vector<VCommRef> ownComms;
    for (const Node comm : layer.node.child("DIAG-COMMS").children()) {
        VCommRef entry{comm, &container, Is(comm, "DIAG-SERVICE"), &layer};
        if (Is(comm, "DIAG-COMM-REF")) {
            entry.node = Resolve(comm, container, {"DIAG-SERVICE", "SINGLE-ECU-JOB"}, &entry.pContainer);
            entry.service = Is(entry.node, "DIAG-SERVICE");
        } else if (!entry.service && !Is(comm, "SINGLE-ECU-JOB")) {
            continue;
        }
        ownComms.push_back(entry);
    }
    std::vector<VCommRef> ownCharts;
    for (const Node chart : layer.node.child("STATE-CHARTS").children("STATE-CHART")) {
        ownCharts.push_back(VCommRef{chart, &container, false, &layer});
    }
    Inherit(layer, &VLayer::comms, parents, excludedComms, std::move(ownComms), "services");
    Inherit(layer, &VLayer::charts, parents, std::vector<std::unordered_set<std::string_view>>(parents.size()),
            std::move(ownCharts), "state charts");
    layer.progress = VLayer::VProgress::Done;
}

}  // namespace Kelmar::NOdx::NReader

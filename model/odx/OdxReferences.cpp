// How an ID-REF, with or without a DOCREF, finds its element: the IDs of
// each container, the layers a layer imports, IDs given more than once.
#include "model/odx/OdxReaderParts.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kelmar::NOdx::NReader {

// Every element with an ID in the container, found without recursion,
// then indexed at once in a table of their number.
void VReader::IndexIds(VOdxContainer& container) {
    std::vector<std::pair<std::string_view, Node>> found;
    Node node = container.node.first_child();
    while (node) {
        if (const pugi::xml_attribute id = node.attribute("ID")) {
            found.emplace_back(id.value(), node);
        }
        if (const Node child = node.first_child()) {
            node = child;
            continue;
        }
        while (node != container.node && !node.next_sibling()) {
            node = node.parent();
        }
        if (node == container.node) {
            break;
        }
        node = node.next_sibling();
    }
    container.ids.reserve(found.size());
    for (const auto& [id, element] : found) {
        if (const auto [first, added] = container.ids.emplace(id, element); !added) {
            std::vector<Node>& all = container.repeatedIds[id];
            if (all.empty()) {
                all.push_back(first->second);
            }
            all.push_back(element);
        }
    }
}

// The element an ODX link (ID-REF, with DOCREF naming another container or
// a layer in one) points at, which must be of one of `kinds`. Without a
// DOCREF the ID is looked up in the link's container, then in the
// containers of the layers its layer imports (IMPORT-REFS). An ID given
// to several elements resolves for `pVariant`, when given, to the one in
// the variant's own layer, else in the nearest layer it inherits, else
// to any when they are alike; otherwise it is refused.
Node VReader::Resolve(const Node& link, VOdxContainer& from, std::initializer_list<const char*> kinds,
                      VOdxContainer** ppTarget, const VLayer* pVariant) {
    const std::string_view idRef = link.attribute("ID-REF").value();
    if (idRef.empty()) {
        Fail(link, from, "missing ID-REF");
    }
    VOdxContainer* pTarget = &from;
    std::string where;
    const pugi::xml_attribute docRef = link.attribute("DOCREF");
    if (docRef) {
        const std::string_view name = docRef.value();
        const std::string_view docType = link.attribute("DOCTYPE").value();
        pTarget = nullptr;
        if (docType != "LAYER") {
            const auto found = mContainersByName.find(name);
            pTarget = found == mContainersByName.end() ? nullptr : found->second;
        }
        if (!pTarget && docType != "CONTAINER") {
            const auto found = mLayersByName.find(name);
            pTarget = found == mLayersByName.end() ? nullptr : found->second;
        }
        if (!pTarget) {
            Fail(link, from, "DOCREF " + Quoted(name) + " names no container or layer of the description");
        }
        if (const auto repeated = mRepeatedNames.find({pTarget, name}); repeated != mRepeatedNames.end()) {
            Fail(link, from,
                 "DOCREF " + Quoted(name) + " is ambiguous: " + pTarget->pFile->name + " and " +
                     repeated->second->pFile->name + " both hold a container or layer of that SHORT-NAME");
        }
        where = " in container " + Quoted(pTarget->shortName);
    }
    auto found = pTarget->ids.find(idRef);
    if (found == pTarget->ids.end() && !docRef) {
        if (VOdxContainer* pImported = ImportedHolder(link, from, idRef)) {
            pTarget = pImported;
            found = pTarget->ids.find(idRef);
        }
    }
    if (found == pTarget->ids.end()) {
        Fail(link, from, "ID-REF " + Quoted(idRef) + " does not resolve" + where);
    }
    Node target = found->second;
    if (const auto repeated = pTarget->repeatedIds.find(idRef); repeated != pTarget->repeatedIds.end()) {
        target = Repeated(link, from, idRef, repeated->second, kinds, pVariant);
    }
    std::string expected;
    for (const char* pKind : kinds) {
        if (Is(target, pKind)) {
            if (ppTarget) {
                *ppTarget = pTarget;
            }
            return target;
        }
        expected += (expected.empty() ? "" : " or ") + std::string(pKind);
    }
    Fail(link, from, "ID-REF " + Quoted(idRef) + " names a " + target.name() + ", not a " + expected);
}

// The container of a layer the link's layer imports that holds the ID,
// or null; searched after the link's own container.
VOdxContainer* VReader::ImportedHolder(const Node& link, VOdxContainer& from, std::string_view idRef) {
    const VLayer* pLayer = LayerOf(link);
    if (!pLayer || mImporting) {
        return nullptr;
    }
    // An IMPORT-REF itself resolves without imports.
    mImporting = true;
    VOdxContainer* pHolder = nullptr;
    try {
        for (const Node importRef : pLayer->node.child("IMPORT-REFS").children("IMPORT-REF")) {
            VOdxContainer* pImported = nullptr;
            Resolve(importRef, from, kLayerKinds, &pImported);
            if (pImported && pImported->ids.count(idRef) != 0) {
                pHolder = pImported;
                break;
            }
        }
    } catch (...) {
        mImporting = false;
        throw;
    }
    mImporting = false;
    return pHolder;
}

// Elements that cannot be told apart by what a chart takes of them: of
// one kind and SHORT-NAME, transitions also of one source and target.
bool VReader::Alike(const Node& first, const Node& second) {
    if (std::strcmp(first.name(), second.name()) != 0 || ShortName(first) != ShortName(second)) {
        return false;
    }
    for (const char* pEnd : {"SOURCE-SNREF", "TARGET-SNREF"}) {
        if (std::string_view(first.child(pEnd).attribute("SHORT-NAME").value()) !=
            second.child(pEnd).attribute("SHORT-NAME").value()) {
            return false;
        }
    }
    return true;
}

// Which of the elements sharing an ID a link means (see Resolve).
Node VReader::Repeated(const Node& link, VOdxContainer& from, std::string_view idRef, const std::vector<Node>& all,
                       std::initializer_list<const char*> kinds, const VLayer* pVariant) {
    std::vector<Node> candidates;
    for (const Node& node : all) {
        if (std::any_of(kinds.begin(), kinds.end(), [&](const char* pKind) { return Is(node, pKind); })) {
            candidates.push_back(node);
        }
    }
    if (candidates.empty()) {
        candidates = all;
    }
    const auto names = [](const std::vector<Node>& nodes) {
        std::string text;
        for (const Node& node : nodes) {
            text += (text.empty() ? "" : " and ") + Path(node);
        }
        return text;
    };
    std::vector<Node> nearest;
    if (pVariant) {
        const std::unordered_map<const VLayer*, int>& distances = Distances(*pVariant);
        int best = -1;
        for (const Node& node : candidates) {
            const auto found = distances.find(LayerOf(node));
            if (found == distances.end() || (best >= 0 && found->second > best)) {
                continue;
            }
            if (found->second != best) {
                nearest.clear();
                best = found->second;
            }
            nearest.push_back(node);
        }
    }
    const std::vector<Node>& chosen = nearest.empty() ? candidates : nearest;
    for (const Node& node : chosen) {
        if (!Alike(node, chosen.front())) {
            Fail(link, from, "ID-REF " + Quoted(idRef) + " is ambiguous: " + names(chosen) + " have that ID");
        }
    }
    if (!pVariant) {
        Fail(link, from, "ID-REF " + Quoted(idRef) + " is ambiguous: " + names(chosen) + " have that ID");
    }
    std::string layers;
    for (const Node& node : all) {
        const VLayer* pHolder = LayerOf(node);
        layers += (layers.empty() ? "" : ", ") + Quoted(pHolder ? ShortName(pHolder->node) : std::string_view());
    }
    Warn(from, "ID-REF " + Quoted(idRef) + " names " + std::to_string(all.size()) + " elements, in layers " + layers +
                   "; each variant takes the one of its own layer or of the nearest layer it inherits, else the "
                   "first of them, as they are alike");
    return chosen.front();
}

}  // namespace Kelmar::NOdx::NReader

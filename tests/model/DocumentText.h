// A loaded document's parts as texts tests compare: state ids, request
// bytes, transitions and service keys.
#pragma once

#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace NDocumentText {

inline std::vector<std::wstring> StateIds(const Kelmar::VStateGroup& group) {
    std::vector<std::wstring> ids;
    for (auto it = group.States().Begin(); it != group.States().End(); ++it) {
        ids.push_back(it->Id());
    }
    return ids;
}

inline std::wstring RequestText(Kelmar::VService& service) {
    Kelmar::VOpGenerateServiceAbstractVisitor generator(service.DiagInstance());
    generator.Generate(0, service.DiagClassServiceTemplate().ProtocolService());
    return generator.GetReqStr();
}

// "from->to" for every transition of the service in the group.
inline std::vector<std::wstring> Transitions(Kelmar::VService& service, Kelmar::VStateGroup& group) {
    std::vector<std::wstring> items;
    for (const auto& [pFrom, pTo] : service.Transitions().StateManager(group).TransitionList()) {
        items.push_back(pFrom->Id() + L"->" + pTo->Id());
    }
    return items;
}

// Each alternative transition as "from->to" with " if REASON" when it has one.
inline std::vector<std::wstring> Alternatives(Kelmar::VService& service, Kelmar::VStateGroup& group) {
    std::vector<std::wstring> items;
    for (const auto& alternative : service.Transitions().StateManager(group).AlternativeTransitions()) {
        items.push_back(alternative.mpFrom->Id() + L"->" + alternative.mpTo->Id() +
                        (alternative.mReason.empty() ? L"" : L" if " + alternative.mReason));
    }
    return items;
}

inline std::vector<std::wstring> GroupIds(const Kelmar::VEcuDoc& doc) {
    std::vector<std::wstring> ids;
    for (const auto& pGroup : doc.StateGroups()) {
        ids.push_back(pGroup->Id());
    }
    return ids;
}

// The ids of the groups the variant sees.
inline std::vector<std::wstring> SeenGroupIds(const Kelmar::VVariant& variant) {
    std::vector<std::wstring> ids;
    for (const Kelmar::VStateGroup* pGroup : variant.StateGroups()) {
        ids.push_back(pGroup->Id());
    }
    return ids;
}

inline std::vector<std::wstring> Keys(const Kelmar::VVariant& variant) {
    std::vector<std::wstring> keys;
    for (const Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
        for (const auto& pService : pInstance->Services()) {
            keys.emplace_back(pService->GetNamePaths());
        }
    }
    return keys;
}

}  // namespace NDocumentText

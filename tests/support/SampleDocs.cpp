/*
 * Builds small documents for tests through the model's own Add calls, where a refused addition or
 * an unknown state throws std::logic_error. MakeEmptyDoc must come first, since it sets the
 * pointers the VDoc helpers work through. MakeChainDoc then adds groups, instances and services on
 * top.
 */
#include "tests/support/SampleDocs.h"

#include <stdexcept>

namespace NSampleDocs {

// The id also serves as the name. A repeated state throws after the group and the earlier states
// have been added.
Kelmar::VStateGroup& VDoc::AddGroup(const std::wstring& id, const std::vector<std::wstring>& states) {
    Kelmar::VStateGroup* pGroup = doc->AddStateGroup(id, Kelmar::VName(id));
    if (pGroup == nullptr) {
        throw std::logic_error("duplicate state group");
    }
    for (const std::wstring& state : states) {
        if (pGroup->AddState(state, Kelmar::VName(state)) == nullptr) {
            throw std::logic_error("duplicate state");
        }
    }
    return *pGroup;
}

Kelmar::VState& VDoc::State(Kelmar::VStateGroup& group, const std::wstring& id) const {
    Kelmar::VState* pState = group.States().Find(id);
    if (pState == nullptr) {
        throw std::logic_error("no such state");
    }
    return *pState;
}

Kelmar::VDiagInstance& VDoc::AddInstance(const std::wstring& id, bool activated,
                                         std::optional<unsigned int> staticValue) {
    Kelmar::VDiagInstance* pInstance = pClass->AddInstance(id, Kelmar::VName(id), activated, staticValue);
    if (pInstance == nullptr) {
        throw std::logic_error("duplicate instance");
    }
    return *pInstance;
}

// The service always uses the document's one protocol service, pProtocol.
Kelmar::VService& VDoc::AddService(Kelmar::VDiagInstance& instance, const std::wstring& id, Kelmar::VStateGroup& group,
                                   const std::vector<std::pair<std::wstring, std::wstring>>& transitions) {
    Kelmar::VService* pService = instance.AddService(id, Kelmar::VName(id), *pProtocol);
    if (pService == nullptr) {
        throw std::logic_error("duplicate service");
    }
    Kelmar::VStateManager& manager = pService->Transitions().StateManager(group);
    for (const auto& [from, to] : transitions) {
        // State throws for an id that is not in `group`, so a misspelt transition fails here
        // instead of being dropped.
        manager.AddTransition(State(group, from), State(group, to));
    }
    return *pService;
}

VDoc MakeEmptyDoc() {
    VDoc result;
    result.doc = std::make_unique<Kelmar::VEcuDoc>();
    result.doc->Languages().Add(kEnglish, L"English");
    result.doc->Languages().Add(kGerman, L"Deutsch");
    result.doc->Languages().SetDefault(kEnglish);
    result.pProtocol = result.doc->AddProtocolService(L"DSC", {0x10});
    result.pVariant = result.doc->AddVariant(L"Ecu", Kelmar::VName(L"Ecu"));
    result.pClass = result.pVariant->AddDiagClass(L"Sessions", Kelmar::VName(L"Sessions"));
    return result;
}

VChainDoc MakeChainDoc() {
    VChainDoc result;
    // Moves only the VDoc part in. The raw pointers stay valid because the document itself keeps
    // its place on the heap and only the unique_ptr changes hands.
    static_cast<VDoc&>(result) = MakeEmptyDoc();
    result.pSession = &result.AddGroup(L"Session", {L"Default", L"Extended", L"Programming"});
    Kelmar::VDiagInstance& toExtended = result.AddInstance(L"ToExtended", true, 3u);
    // Both services share the id "Start"; each belongs to an instance of its own.
    result.pToExtended = &result.AddService(toExtended, L"Start", *result.pSession, {{L"Default", L"Extended"}});
    Kelmar::VDiagInstance& toProgramming = result.AddInstance(L"ToProgramming", true, 2u);
    result.pToProgramming =
        &result.AddService(toProgramming, L"Start", *result.pSession, {{L"Extended", L"Programming"}});
    return result;
}

}  // namespace NSampleDocs

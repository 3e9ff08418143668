// Documents built in code for the component's tests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Kelmar.h"

namespace NSampleDocs {

inline constexpr unsigned int kEnglish = 1033;
inline constexpr unsigned int kGerman = 1031;

// A document with English (default) and German, a protocol service "DSC"
// (request 10) and one variant "Ecu" with class "Sessions".
struct VDoc {
    std::unique_ptr<Kelmar::VEcuDoc> doc;
    Kelmar::VVariant* pVariant = nullptr;
    Kelmar::VDiagClassTemplate* pClass = nullptr;
    Kelmar::VProtocolService* pProtocol = nullptr;

    // A state group with these states, names the same in every language.
    Kelmar::VStateGroup& AddGroup(const std::wstring& id, const std::vector<std::wstring>& states);
    Kelmar::VState& State(Kelmar::VStateGroup& group, const std::wstring& id) const;
    // An activated instance of the class, with an optional static value.
    Kelmar::VDiagInstance& AddInstance(const std::wstring& id, bool activated = true,
                                       std::optional<unsigned int> staticValue = std::nullopt);
    // A service of the instance with these transitions in `group`.
    Kelmar::VService& AddService(Kelmar::VDiagInstance& instance, const std::wstring& id, Kelmar::VStateGroup& group,
                                 const std::vector<std::pair<std::wstring, std::wstring>>& transitions);
};

VDoc MakeEmptyDoc();

// The session chain Default -> Extended -> Programming, each step a service
// of its own (instances "ToExtended" static 3, "ToProgramming" static 2).
struct VChainDoc : VDoc {
    Kelmar::VStateGroup* pSession = nullptr;
    Kelmar::VService* pToExtended = nullptr;
    Kelmar::VService* pToProgramming = nullptr;
};
VChainDoc MakeChainDoc();

}  // namespace NSampleDocs

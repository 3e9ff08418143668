#include "model/EcuDocWriter.h"

#include <unordered_map>
#include <vector>

#include "model/JsonDocument.h"
#include "platform/Unicode.h"

namespace Kelmar {

namespace {

using NJsonDocument::Json;

std::string Utf8(std::wstring_view text) {
    return NPlatform::Utf8FromWide(text);
}

// Texts per language become an object such as {"1033": "Door"}, with the ids as decimal text
// because JSON keys are strings. Any other name becomes one string, "" if it has no text.
Json NameJson(const VName& name) {
    if (name.PerLanguage().empty()) {
        return Utf8(name.EveryLanguageText().value_or(std::wstring()));
    }
    Json perLanguage = Json::object();
    for (const auto& [language, text] : name.PerLanguage()) {
        perLanguage[std::to_string(language)] = Utf8(text);
    }
    return perLanguage;
}

Json Element(const VNamedElement& element) {
    Json object = Json::object();
    object["id"] = Utf8(element.Id());
    object["name"] = NameJson(element.Name());
    return object;
}

// Writes two upper-case digits per byte and a space between bytes: 0x22 and 0xF1 give "22 F1". No
// bytes give "", which the reader takes as a request without bytes.
std::string HexText(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += text.empty() ? "" : " ";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

Json ServiceJson(VService& service) {
    Json object = Element(service);
    object["protocolService"] = Utf8(service.DiagClassServiceTemplate().ProtocolService().Id());
    Json transitions = Json::object();
    Json alternatives = Json::object();
    Json preconditions = Json::object();
    for (const auto& pManager : service.Transitions().Managers()) {
        const std::string group = Utf8(pManager->StateGroup().Id());
        if (!pManager->TransitionList().empty()) {
            Json& pairs = transitions[group] = Json::array();
            for (const auto& [pFrom, pTo] : pManager->TransitionList()) {
                pairs.push_back(Json::array({Utf8(pFrom->Id()), Utf8(pTo->Id())}));
            }
        }
        if (!pManager->AlternativeTransitions().empty()) {
            Json& entries = alternatives[group] = Json::array();
            for (const VAlternativeTransition& alternative : pManager->AlternativeTransitions()) {
                Json entry = Json::array({Utf8(alternative.mpFrom->Id()), Utf8(alternative.mpTo->Id())});
                if (!alternative.mReason.empty()) {
                    entry.push_back(Utf8(alternative.mReason));
                }
                entries.push_back(std::move(entry));
            }
        }
        if (!pManager->Preconditions().empty()) {
            Json& states = preconditions[group] = Json::array();
            for (const VState* pState : pManager->Preconditions()) {
                states.push_back(Utf8(pState->Id()));
            }
        }
    }
    if (!transitions.empty()) {
        object["transitions"] = std::move(transitions);
    }
    if (!alternatives.empty()) {
        object["alternativeTransitions"] = std::move(alternatives);
    }
    if (!preconditions.empty()) {
        object["preconditions"] = std::move(preconditions);
    }
    return object;
}

Json VariantJson(const VVariant& variant) {
    std::unordered_map<const VDiagClassTemplate*, std::vector<VDiagInstance*>> instancesOf;
    for (VDiagInstance* pInstance : variant.DiagInstances()) {
        instancesOf[&pInstance->DiagClassTemplate()].push_back(pInstance);
    }
    Json object = Element(variant);
    if (variant.HasOwnStateGroups()) {
        Json& groups = object["stateGroups"] = Json::array();
        for (const VStateGroup* pGroup : variant.StateGroups()) {
            groups.push_back(Utf8(pGroup->Id()));
        }
    }
    Json& classes = object["classes"] = Json::array();
    for (const auto& pClass : variant.DiagClasses()) {
        Json classObject = Element(*pClass);
        Json& instances = classObject["instances"] = Json::array();
        for (VDiagInstance* pInstance : instancesOf[pClass.get()]) {
            Json instance = Element(*pInstance);
            instance["activated"] = pInstance->IsActivated();
            if (const VStaticValue* pValue = pInstance->GetStaticValue()) {
                instance["staticValue"] = pValue->GetStaticValue();
            }
            Json& services = instance["services"] = Json::array();
            for (const auto& pService : pInstance->Services()) {
                services.push_back(ServiceJson(*pService));
            }
            instances.push_back(std::move(instance));
        }
        classes.push_back(std::move(classObject));
    }
    return object;
}

}  // namespace

std::string WriteEcuDocJson(VEcuDoc& doc) {
    Json root = Json::object();
    Json& languages = root["languages"] = Json::array();
    for (const auto& pLanguage : doc.Languages().All()) {
        Json language = Json::object({{"id", pLanguage->Id()}, {"name", Utf8(pLanguage->Name())}});
        if (!pLanguage->Tag().empty()) {
            language["tag"] = Utf8(pLanguage->Tag());
        }
        languages.push_back(std::move(language));
    }
    if (!doc.Languages().All().empty()) {
        root["defaultLanguage"] = doc.Languages().GetDefault().Id();
    }
    Json& groups = root["stateGroups"] = Json::array();
    for (const auto& pGroup : doc.StateGroups()) {
        Json group = Element(*pGroup);
        if (pGroup->SourceName() != pGroup->Id()) {
            group["sourceName"] = Utf8(pGroup->SourceName());
        }
        Json& states = group["states"] = Json::array();
        for (auto state = pGroup->States().Begin(); state != pGroup->States().End(); ++state) {
            states.push_back(Element(**state));
        }
        groups.push_back(std::move(group));
    }
    Json& protocols = root["protocolServices"] = Json::array();
    for (const auto& pProtocol : doc.ProtocolServices()) {
        protocols.push_back(Json::object({{"id", Utf8(pProtocol->Id())}, {"request", HexText(pProtocol->Request())}}));
    }
    Json& variants = root["variants"] = Json::array();
    for (const auto& pVariant : doc.Variants()) {
        variants.push_back(VariantJson(*pVariant));
    }
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace Kelmar

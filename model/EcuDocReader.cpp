#include "model/EcuDocReader.h"

#include <climits>
#include <initializer_list>
#include <optional>
#include <set>
#include <string_view>

#include "model/HexBytes.h"
#include "platform/Platform.h"

namespace Kelmar::NEcuDocReader {

namespace {

using NJsonDocument::Json;

[[noreturn]] void Fail(const std::string& pointer, const std::string& message) {
    throw VReadError(pointer, message);
}

std::string Quoted(std::string_view text) {
    return "\"" + NJsonDocument::Printable(text) + "\"";
}

std::string Article(const char* kind) {
    const char first = kind[0];
    const bool vowel = first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u';
    return std::string(vowel ? "an " : "a ") + kind;
}

void RequireType(const Json& value, Json::value_t type, const char* kind, const std::string& pointer) {
    if (value.type() != type) {
        Fail(pointer, "must be " + Article(kind) + ", not " + value.type_name());
    }
}

// A JSON object with a known set of members, and the pointer that names it.
class VObject {
public:
    VObject(const Json& value, std::string pointer, std::initializer_list<const char*> fields)
        : mValue(value), mPointer(std::move(pointer)) {
        RequireType(value, Json::value_t::object, "object", PointerText());
        for (const auto& [key, member] : value.items()) {
            bool known = false;
            for (const char* pField : fields) {
                known = known || key == pField;
            }
            if (!known) {
                std::string expected;
                for (const char* pField : fields) {
                    expected += expected.empty() ? "" : ", ";
                    expected += pField;
                }
                Fail(At(key), "unknown field; expected one of: " + expected);
            }
        }
    }

    const Json* Optional(const char* pField) const {
        auto found = mValue.find(pField);
        return found == mValue.end() ? nullptr : &*found;
    }

    const Json& Required(const char* pField) const {
        const Json* pMember = Optional(pField);
        if (!pMember) {
            Fail(PointerText(), std::string("missing field \"") + pField + "\"");
        }
        return *pMember;
    }

    std::string At(std::string_view field) const { return mPointer + "/" + NJsonDocument::EscapePointerToken(field); }

    std::string PointerText() const { return mPointer; }

private:
    const Json& mValue;
    std::string mPointer;
};

// Text of a string member, checked and in UTF-16.
std::wstring Text(const Json& value, const std::string& pointer) {
    RequireType(value, Json::value_t::string, "string", pointer);
    const auto& text = value.get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos) {
        Fail(pointer, "must not contain U+0000");
    }
    return NPlatform::WideFromUtf8(text);
}

struct VId {
    std::string utf8;
    std::wstring text;
};

// An identifier: a non-empty string; `noDots` where ids are joined by "." into
// a service's key.
VId ReadId(const VObject& object, bool noDots = false) {
    const std::string pointer = object.At("id");
    const Json& value = object.Required("id");
    std::wstring text = Text(value, pointer);
    const auto& utf8 = value.get_ref<const std::string&>();
    if (utf8.empty()) {
        Fail(pointer, "must not be empty");
    }
    if (noDots && utf8.find('.') != std::string::npos) {
        Fail(pointer, "must not contain \".\": it separates the parts of a service's key");
    }
    return {utf8, std::move(text)};
}

unsigned int ReadUnsigned(const Json& value, const std::string& pointer) {
    if (!value.is_number_unsigned() || value.get<Json::number_unsigned_t>() > UINT_MAX) {
        std::string shown = value.is_number() ? value.dump() : value.type_name();
        Fail(pointer, "must be an unsigned integer from 0 to " + std::to_string(UINT_MAX) + ", not " + shown);
    }
    return static_cast<unsigned int>(value.get<Json::number_unsigned_t>());
}

template <class Each>
void ForEachElement(const Json* pArray, const std::string& pointer, Each each) {
    if (!pArray) {
        return;
    }
    RequireType(*pArray, Json::value_t::array, "array", pointer);
    std::size_t index = 0;
    for (const Json& element : *pArray) {
        each(element, pointer + "/" + std::to_string(index));
        ++index;
    }
}

class VReader {
public:
    std::unique_ptr<VEcuDoc> Read(const Json& root) {
        mpDoc = std::make_unique<VEcuDoc>();
        const VObject top(root, "", {"languages", "defaultLanguage", "stateGroups", "protocolServices", "variants"});
        ReadLanguages(top);
        ForEachElement(top.Optional("stateGroups"), top.At("stateGroups"),
                       [this](const Json& value, const std::string& pointer) { ReadStateGroup(value, pointer); });
        ForEachElement(top.Optional("protocolServices"), top.At("protocolServices"),
                       [this](const Json& value, const std::string& pointer) { ReadProtocolService(value, pointer); });
        ForEachElement(top.Optional("variants"), top.At("variants"),
                       [this](const Json& value, const std::string& pointer) { ReadVariant(value, pointer); });
        return std::move(mpDoc);
    }

private:
    void ReadLanguages(const VObject& top) {
        ForEachElement(top.Optional("languages"), top.At("languages"),
                       [this](const Json& value, const std::string& pointer) {
                           const VObject language(value, pointer, {"id", "name"});
                           const unsigned int id = ReadUnsigned(language.Required("id"), language.At("id"));
                           const Json* pName = language.Optional("name");
                           std::wstring name = pName ? Text(*pName, language.At("name")) : std::to_wstring(id);
                           if (!mpDoc->Languages().Add(id, std::move(name))) {
                               Fail(language.At("id"), "duplicate language id " + std::to_string(id));
                           }
                       });
        if (const Json* pDefault = top.Optional("defaultLanguage")) {
            const unsigned int id = ReadUnsigned(*pDefault, top.At("defaultLanguage"));
            if (!mpDoc->Languages().SetDefault(id)) {
                Fail(top.At("defaultLanguage"), "language " + std::to_string(id) + " is not declared in /languages");
            }
        }
    }

    // A name: one string for every language, or an object from decimal
    // language ids (declared ones only) to texts; missing, it is the id.
    VName ReadName(const VObject& object, const VId& id) const {
        const Json* pName = object.Optional("name");
        const std::string pointer = object.At("name");
        if (!pName) {
            return VName(id.text);
        }
        if (pName->is_string()) {
            return VName(Text(*pName, pointer));
        }
        if (!pName->is_object()) {
            Fail(pointer, std::string("must be a string or an object from language ids to texts, not ") +
                              pName->type_name());
        }
        std::map<unsigned int, std::wstring> perLanguage;
        for (const auto& [key, text] : pName->items()) {
            const std::string keyPointer = pointer + "/" + NJsonDocument::EscapePointerToken(key);
            const unsigned int languageId = LanguageId(key, keyPointer);
            if (!perLanguage.emplace(languageId, Text(text, keyPointer)).second) {
                Fail(keyPointer, "language " + std::to_string(languageId) + " is given twice");
            }
        }
        return VName(std::move(perLanguage));
    }

    unsigned int LanguageId(const std::string& key, const std::string& pointer) const {
        bool digits = !key.empty() && key.size() <= 10;
        for (char c : key) {
            digits = digits && c >= '0' && c <= '9';
        }
        if (!digits) {
            Fail(pointer, "language id " + Quoted(key) + " is not a decimal number from 0 to " +
                              std::to_string(UINT_MAX));
        }
        const unsigned long long value = std::stoull(key);
        if (value > UINT_MAX) {
            Fail(pointer, "language id " + key + " is out of range (at most " + std::to_string(UINT_MAX) + ")");
        }
        const auto id = static_cast<unsigned int>(value);
        if (!mpDoc->Languages().Find(id)) {
            Fail(pointer, "language " + std::to_string(id) + " is not declared in /languages");
        }
        return id;
    }

    void ReadStateGroup(const Json& value, const std::string& pointer) {
        const VObject object(value, pointer, {"id", "name", "states"});
        const VId id = ReadId(object);
        VStateGroup* pGroup = mpDoc->AddStateGroup(id.text, ReadName(object, id));
        if (!pGroup) {
            Fail(object.At("id"), "duplicate state group id " + Quoted(id.utf8));
        }
        ForEachElement(object.Optional("states"), object.At("states"),
                       [&](const Json& stateValue, const std::string& statePointer) {
                           const VObject state(stateValue, statePointer, {"id", "name"});
                           const VId stateId = ReadId(state);
                           if (!pGroup->AddState(stateId.text, ReadName(state, stateId))) {
                               Fail(state.At("id"), "duplicate state id " + Quoted(stateId.utf8) +
                                                        " in state group " + Quoted(id.utf8));
                           }
                       });
    }

    void ReadProtocolService(const Json& value, const std::string& pointer) {
        const VObject object(value, pointer, {"id", "request"});
        const VId id = ReadId(object);
        const std::string requestPointer = object.At("request");
        const Json& request = object.Required("request");
        RequireType(request, Json::value_t::string, "string", requestPointer);
        std::string problem;
        std::optional<std::vector<std::uint8_t>> bytes =
            NHexBytes::Parse(request.get_ref<const std::string&>(), problem);
        if (!bytes) {
            Fail(requestPointer, "bad hex string " + Quoted(request.get_ref<const std::string&>()) + ": " + problem);
        }
        if (!mpDoc->AddProtocolService(id.text, std::move(*bytes))) {
            Fail(object.At("id"), "duplicate protocol service id " + Quoted(id.utf8));
        }
    }

    void ReadVariant(const Json& value, const std::string& pointer) {
        const VObject object(value, pointer, {"id", "name", "classes"});
        const VId id = ReadId(object);
        VVariant* pVariant = mpDoc->AddVariant(id.text, ReadName(object, id));
        if (!pVariant) {
            Fail(object.At("id"), "duplicate variant id " + Quoted(id.utf8));
        }
        ForEachElement(object.Optional("classes"), object.At("classes"),
                       [&](const Json& classValue, const std::string& classPointer) {
                           ReadClass(*pVariant, id, classValue, classPointer);
                       });
    }

    void ReadClass(VVariant& variant, const VId& variantId, const Json& value, const std::string& pointer) {
        const VObject object(value, pointer, {"id", "name", "instances"});
        const VId id = ReadId(object, true);
        VDiagClassTemplate* pClass = variant.AddDiagClass(id.text, ReadName(object, id));
        if (!pClass) {
            Fail(object.At("id"), "duplicate class id " + Quoted(id.utf8) + " in variant " + Quoted(variantId.utf8));
        }
        ForEachElement(object.Optional("instances"), object.At("instances"),
                       [&](const Json& instanceValue, const std::string& instancePointer) {
                           ReadInstance(*pClass, variantId, instanceValue, instancePointer);
                       });
    }

    void ReadInstance(VDiagClassTemplate& diagClass, const VId& variantId, const Json& value,
                      const std::string& pointer) {
        const VObject object(value, pointer, {"id", "name", "activated", "staticValue", "services"});
        const VId id = ReadId(object, true);
        bool activated = true;
        if (const Json* pActivated = object.Optional("activated")) {
            RequireType(*pActivated, Json::value_t::boolean, "boolean", object.At("activated"));
            activated = pActivated->get<bool>();
        }
        std::optional<unsigned int> staticValue;
        if (const Json* pStatic = object.Optional("staticValue")) {
            staticValue = ReadUnsigned(*pStatic, object.At("staticValue"));
        }
        VDiagInstance* pInstance = diagClass.AddInstance(id.text, ReadName(object, id), activated, staticValue);
        if (!pInstance) {
            Fail(object.At("id"),
                 "duplicate instance id " + Quoted(id.utf8) + " in variant " + Quoted(variantId.utf8));
        }
        ForEachElement(object.Optional("services"), object.At("services"),
                       [&](const Json& serviceValue, const std::string& servicePointer) {
                           ReadService(*pInstance, id, serviceValue, servicePointer);
                       });
    }

    void ReadService(VDiagInstance& instance, const VId& instanceId, const Json& value, const std::string& pointer) {
        const VObject object(value, pointer, {"id", "name", "protocolService", "transitions", "preconditions"});
        const VId id = ReadId(object, true);
        const std::string protocolPointer = object.At("protocolService");
        const std::wstring protocolId = Text(object.Required("protocolService"), protocolPointer);
        VProtocolService* pProtocol = mpDoc->FindProtocolService(protocolId);
        if (!pProtocol) {
            Fail(protocolPointer,
                 "no protocol service " + Quoted(object.Required("protocolService").get_ref<const std::string&>()));
        }
        VService* pService = instance.AddService(id.text, ReadName(object, id), *pProtocol);
        if (!pService) {
            Fail(object.At("id"),
                 "duplicate service id " + Quoted(id.utf8) + " in instance " + Quoted(instanceId.utf8));
        }
        if (const Json* pTransitions = object.Optional("transitions")) {
            ReadTransitions(*pService, *pTransitions, object.At("transitions"));
        }
        if (const Json* pPreconditions = object.Optional("preconditions")) {
            ReadPreconditions(*pService, *pPreconditions, object.At("preconditions"));
        }
    }

    VStateGroup& Group(const std::string& key, const std::string& pointer) const {
        VStateGroup* pGroup = mpDoc->FindStateGroup(NPlatform::WideFromUtf8(key));
        if (!pGroup) {
            Fail(pointer, "no state group " + Quoted(key));
        }
        return *pGroup;
    }

    void ReadTransitions(VService& service, const Json& value, const std::string& pointer) {
        RequireType(value, Json::value_t::object, "object", pointer);
        for (const auto& member : value.items()) {
            const std::string& key = member.key();
            const Json& pairs = member.value();
            const std::string groupPointer = pointer + "/" + NJsonDocument::EscapePointerToken(key);
            VStateGroup& group = Group(key, groupPointer);
            VStateManager& manager = service.Transitions().StateManager(group);
            std::set<const VState*> sources;
            ForEachElement(&pairs, groupPointer, [&](const Json& pair, const std::string& pairPointer) {
                if (!pair.is_array() || pair.size() != 2) {
                    Fail(pairPointer, std::string("must be a pair [from, to] of state ids, not ") +
                                          (pair.is_array() ? "an array of " + std::to_string(pair.size())
                                                           : std::string(pair.type_name())));
                }
                VState& from = StateOf(group, key, pair[0], pairPointer + "/0");
                VState& to = StateOf(group, key, pair[1], pairPointer + "/1");
                if (!sources.insert(&from).second) {
                    Fail(pairPointer + "/0", "state " + Quoted(pair[0].get_ref<const std::string&>()) +
                                                 " already has a transition in state group " + Quoted(key));
                }
                manager.AddTransition(from, to);
            });
        }
    }

    void ReadPreconditions(VService& service, const Json& value, const std::string& pointer) {
        RequireType(value, Json::value_t::object, "object", pointer);
        for (const auto& member : value.items()) {
            const std::string& key = member.key();
            const Json& states = member.value();
            const std::string groupPointer = pointer + "/" + NJsonDocument::EscapePointerToken(key);
            VStateGroup& group = Group(key, groupPointer);
            VStateManager& manager = service.Transitions().StateManager(group);
            std::set<const VState*> named;
            ForEachElement(&states, groupPointer, [&](const Json& state, const std::string& statePointer) {
                VState& precondition = StateOf(group, key, state, statePointer);
                if (!named.insert(&precondition).second) {
                    Fail(statePointer, "state " + Quoted(state.get_ref<const std::string&>()) + " is named twice");
                }
                manager.AddPrecondition(precondition);
            });
        }
    }

    static VState& StateOf(VStateGroup& group, const std::string& groupKey, const Json& value,
                           const std::string& pointer) {
        VState* pState = group.States().Find(Text(value, pointer));
        if (!pState) {
            Fail(pointer, "no state " + Quoted(value.get_ref<const std::string&>()) + " in state group " +
                              Quoted(groupKey));
        }
        return *pState;
    }

    std::unique_ptr<VEcuDoc> mpDoc;
};

}  // namespace

std::unique_ptr<VEcuDoc> Read(const Json& root) {
    return VReader().Read(root);
}

}  // namespace Kelmar::NEcuDocReader

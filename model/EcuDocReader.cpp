/*
 * Builds a VEcuDoc from a parsed JSON tree in one walk from the top down, or throws VReadError
 * with a JSON pointer to the first fault it meets. Read makes one VReader, whose methods descend
 * from the top-level lists to variants, classes, instances and services, checking the JSON shape
 * before they add to the document. Languages, state groups and protocol services are read before
 * variants, because names and services refer to them by id. The look-up maps hold views into the
 * tree and plain pointers into the document, so both must stay in place for the whole read. Source
 * locations are recorded only when the caller passes a VSourceMap.
 */
#include "model/EcuDocReader.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "model/HexBytes.h"
#include "model/MessageText.h"
#include "platform/Unicode.h"

namespace Kelmar::NEcuDocReader {

namespace {

using NJsonDocument::VKind;
using NJsonDocument::VValue;

// A place in the description: the JSON pointer to it, spelt out only when a
// message needs it, so reading a valid file builds no pointer text. A place
// refers to its parent and to the member name it was given; both must
// outlive it, so places live on the stack, each inside its parent's scope.
class VPlace {
public:
    VPlace() = default;  // the document itself

    // The result keeps the address of this place, so it may be handed down a call but not stored
    // beyond the life of this object.
    VPlace Member(std::string_view name) const { return VPlace(this, name, 0, false); }
    VPlace Element(std::size_t index) const { return VPlace(this, {}, index, true); }

    // Recurses to the root and appends one token per level on the way back: element 2 of "states"
    // in element 0 of "stateGroups" gives "/stateGroups/0/states/2". The root itself gives "".
    // Names go through EscapePointerToken since a "/" inside a key would otherwise read as a
    // separator; an index needs no escaping.
    std::string Pointer() const {
        if (!mpParent) {
            return "";
        }
        return mpParent->Pointer() + "/" +
               (mIsElement ? std::to_string(mIndex) : NJsonDocument::EscapePointerToken(mName));
    }

private:
    VPlace(const VPlace* pParent, std::string_view name, std::size_t index, bool isElement)
        : mpParent(pParent), mName(name), mIndex(index), mIsElement(isElement) {}

    // Null only for the document itself, which is what ends the recursion in Pointer.
    const VPlace* mpParent = nullptr;
    std::string_view mName;
    std::size_t mIndex = 0;
    // Tells the two forms apart. Neither an empty name nor index 0 could do so, as "" is a valid
    // JSON key and 0 a valid index.
    bool mIsElement = false;
};

// The single way a fault leaves this reader. Being noreturn, it lets functions such as ProtocolOf,
// Group and StateOf end in a call to it without returning a value. The pointer text is built here,
// while the chain of places is still on the stack.
[[noreturn]] void Fail(const VPlace& place, const std::string& message) {
    throw VReadError(place.Pointer(), message);
}

// Text taken from the file goes through Printable before it enters a message, as ids and keys may
// hold arbitrary characters.
std::string Quoted(std::string_view text) {
    return "\"" + NMessageText::Printable(text) + "\"";
}

// Chooses by the first letter alone, which suits the kinds passed in here: "an object", "an
// array", "a string", "a boolean". A kind must not be empty and must be lower case for the vowel
// test to work.
std::string Article(const char* kind) {
    const char first = kind[0];
    const bool vowel = first == 'a' || first == 'e' || first == 'i' || first == 'o' || first == 'u';
    return std::string(vowel ? "an " : "a ") + kind;
}

// Compares the exact kind and converts nothing, so a number never passes for a string, nor 0 or 1
// for a boolean. Callers rely on it before they use an accessor that fits only one kind.
void RequireType(const VValue& value, VKind type, const char* kind, const VPlace& place) {
    if (value.Kind() != type) {
        Fail(place, "must be " + Article(kind) + ", not " + value.TypeName());
    }
}

// A JSON object with a known set of members, and the place that names it.
class VObject {
public:
    // Refuses an unknown member at once, so a misspelt optional field is reported instead of being
    // silently ignored. This runs before a missing required field is noticed. `fields` is used
    // only in this constructor and must not be kept, because the array behind an initializer list
    // ends with the calling expression. The value and the place are kept by reference and must
    // outlive the object.
    VObject(const VValue& value, const VPlace& place, std::initializer_list<const char*> fields)
        : mValue(value), mPlace(place) {
        RequireType(value, VKind::Object, "object", place);
        for (const VValue& member : value) {
            const std::string_view key = member.Key();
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

    const VValue* Optional(const char* pField) const { return mValue.Find(pField); }

    // The message points at the object itself, not at the field, since a missing member has no
    // place of its own in the file.
    const VValue& Required(const char* pField) const {
        const VValue* pMember = Optional(pField);
        if (!pMember) {
            Fail(mPlace, std::string("missing field \"") + pField + "\"");
        }
        return *pMember;
    }

    // `field` must outlive the place: a literal, or a key of the tree.
    VPlace At(std::string_view field) const { return mPlace.Member(field); }
    const VPlace& Place() const { return mPlace; }

private:
    const VValue& mValue;
    const VPlace& mPlace;
};

// The view refers to the text held by the tree, so it stays valid as long as the tree does. The
// value must be a string: check its kind first.
std::string_view Utf8(const VValue& value) {
    return value.String();
}

// A string member's text, which must hold no U+0000.
void CheckText(const VValue& value, const VPlace& place) {
    RequireType(value, VKind::String, "string", place);
    if (Utf8(value).find('\0') != std::string::npos) {
        Fail(place, "must not contain U+0000");
    }
}

// Text of a string member, checked and in UTF-16.
std::wstring Text(const VValue& value, const VPlace& place) {
    // The check comes before the conversion, so callers may treat the value as a string once this
    // has returned.
    CheckText(value, place);
    return NPlatform::WideFromUtf8(Utf8(value));
}

// Both forms are needed because `text` is moved into the document when the object is added, while
// `utf8` still serves for duplicate messages and as a key of the look-up maps.
struct VId {
    std::string_view utf8;  // the text in the tree, for messages
    std::wstring text;
};

// An identifier: a non-empty string; `noDots` where ids are joined by "." into
// a service's key.
VId ReadId(const VObject& object, bool noDots = false) {
    // Text runs first and refuses a value that is not a string, which is what makes the Utf8 call
    // after it valid. Classes, instances and services ask for `noDots`; state groups, states,
    // protocol services and variants may have dots in their ids.
    const VValue& value = object.Required("id");
    std::wstring text = Text(value, object.At("id"));
    const std::string_view utf8 = Utf8(value);
    if (utf8.empty()) {
        Fail(object.At("id"), "must not be empty");
    }
    if (noDots && utf8.find('.') != std::string::npos) {
        Fail(object.At("id"), "must not contain \".\": it separates the parts of a service's key");
    }
    return {utf8, std::move(text)};
}

unsigned int ReadUnsigned(const VValue& value, const VPlace& place) {
    // "-0" is zero, which the parser keeps as a signed integer.
    if (value.Kind() == VKind::Integer && value.Integer() == 0) {
        return 0;
    }
    // Unsigned is the only kind left that is accepted, so -1 and 1.5 are refused and shown as
    // numbers, and a string is refused by the name of its type. The comparison with UINT_MAX must
    // precede the cast below: 4294967296 would otherwise wrap to 0 where unsigned int has 32 bits.
    if (value.Kind() != VKind::Unsigned || value.Unsigned() > UINT_MAX) {
        std::string shown = value.IsNumber() ? value.NumberText() : value.TypeName();
        Fail(place, "must be an unsigned integer from 0 to " + std::to_string(UINT_MAX) + ", not " + shown);
    }
    return static_cast<unsigned int>(value.Unsigned());
}

template <class Each>
void ForEachElement(const VValue* pArray, const VPlace& place, Each each) {
    // A missing list counts as an empty one, so callers can pass the result of Optional straight
    // in. A member that is present but not an array is an error.
    if (!pArray) {
        return;
    }
    RequireType(*pArray, VKind::Array, "array", place);
    std::size_t index = 0;
    for (const VValue& element : *pArray) {
        // The element's place is a temporary that lives until `each` returns. Callbacks may build
        // further places on it but must not keep it.
        each(element, place.Element(index));
        ++index;
    }
}

// Holds the state of one read: the document being built, the look-up tables by id and the buffers
// reused between names and ids. Serves for a single Read, because the document is moved out at the
// end while the tables still point into it.
class VReader {
public:
    VReader(VSourceMap* pSources, const std::string& sourceName) : mpSources(pSources), mSourceName(sourceName) {}

    std::unique_ptr<VEcuDoc> Read(const VValue& root) {
        // The document stays owned by the reader until the last line. If a step throws, it is
        // destroyed with the reader and the caller never sees a half-filled one.
        mpDoc = std::make_unique<VEcuDoc>();
        const VPlace document;
        const VObject top(root, document,
                          {"languages", "defaultLanguage", "stateGroups", "protocolServices", "variants"});
        // Must come first: every name given per language, in any later section, is checked against
        // the languages declared here.
        ReadLanguages(top);
        // State groups and protocol services must be complete before the variants, whose services
        // look both up while they are read. The order of the members in the JSON file does not
        // matter, as each section is fetched by name.
        ForEachElement(top.Optional("stateGroups"), top.At("stateGroups"),
                       [this](const VValue& value, const VPlace& place) { ReadStateGroup(value, place); });
        ForEachElement(top.Optional("protocolServices"), top.At("protocolServices"),
                       [this](const VValue& value, const VPlace& place) { ReadProtocolService(value, place); });
        ForEachElement(top.Optional("variants"), top.At("variants"),
                       [this](const VValue& value, const VPlace& place) { ReadVariant(value, place); });
        return std::move(mpDoc);
    }

private:
    // Only when locations are kept is a pointer spelt out.
    void Locate(const void* pObject, const VPlace& place, const void* pPart = nullptr) {
        // `pPart` narrows the location to something within the object, for example the protocol
        // service a service refers to; null means the object as a whole.
        if (mpSources) {
            const std::string pointer = place.Pointer();
            mpSources->Add(pObject, VSourceLocation{mSourceName, 0, pointer.empty() ? "/" : pointer}, pPart);
        }
    }

    // The default language is handled after the list, because SetDefault accepts only a language
    // already added. Without a "name" the decimal id stands in, so language 1033 is then called
    // "1033"; without a "tag" the tag is empty.
    void ReadLanguages(const VObject& top) {
        ForEachElement(top.Optional("languages"), top.At("languages"),
                       [this](const VValue& value, const VPlace& place) {
                           const VObject language(value, place, {"id", "name", "tag"});
                           const unsigned int id = ReadUnsigned(language.Required("id"), language.At("id"));
                           const VValue* pName = language.Optional("name");
                           std::wstring name = pName ? Text(*pName, language.At("name")) : std::to_wstring(id);
                           const VValue* pTag = language.Optional("tag");
                           std::wstring tag = pTag ? Text(*pTag, language.At("tag")) : std::wstring();
                           if (!mpDoc->Languages().Add(id, std::move(name), std::move(tag))) {
                               Fail(language.At("id"), "duplicate language id " + std::to_string(id));
                           }
                       });
        if (const VValue* pDefault = top.Optional("defaultLanguage")) {
            const unsigned int id = ReadUnsigned(*pDefault, top.At("defaultLanguage"));
            if (!mpDoc->Languages().SetDefault(id)) {
                Fail(top.At("defaultLanguage"), "language " + std::to_string(id) + " is not declared in /languages");
            }
        }
    }

    // A name: one string for every language, or an object from decimal
    // language ids (declared ones only) to texts; missing, it is the id.
    VName ReadName(const VObject& object, const VId& id) {
        // Reads the "name" member of whatever object is passed in. It takes the id by reference
        // and copies its text, so callers must call this before they move id.text into the
        // document; they do so in a statement of its own, which keeps the order certain.
        const VValue* pName = object.Optional("name");
        if (!pName) {
            return VName(id.text);
        }
        const VPlace place = object.At("name");
        if (pName->IsString()) {
            return VName(Text(*pName, place));
        }
        if (!pName->IsObject()) {
            Fail(place,
                 std::string("must be a string or an object from language ids to texts, not ") + pName->TypeName());
        }
        // Decimal keys differ where ids are equal ("1033", "01033"); a name
        // has few languages, so they are compared in a scan, and kept in a
        // set where a name has many.
        constexpr std::size_t kScanLimit = 8;
        // The texts are converted into the strings kept from the last name,
        // and the name copies them into one block.
        VTextsPerLanguage& perLanguage = mNameTexts;
        // Gives one slot per member. As a repeated language throws, a loop that ends has filled
        // every slot, and no text left from the previous name can reach the VName.
        perLanguage.resize(pName->size());
        std::unordered_set<unsigned int> seen;
        std::size_t count = 0;
        for (const VValue& text : *pName) {
            const std::string_view key = text.Key();
            const VPlace keyPlace = place.Member(key);
            const unsigned int languageId = LanguageId(key, keyPlace);
            CheckText(text, keyPlace);
            bool twice = false;
            // Scans only the slots below `count`: those above it may still hold ids from the name
            // read before. With the keys "1033" and "01033", the first fills slot 0 and the second
            // also converts to 1033, matches that slot and is refused at its own key. Above eight
            // languages the set does the same without comparing every pair.
            if (pName->size() <= kScanLimit) {
                for (std::size_t i = 0; i < count; ++i) {
                    twice = twice || perLanguage[i].first == languageId;
                }
            } else {
                twice = !seen.insert(languageId).second;
            }
            if (twice) {
                Fail(keyPlace, "language " + std::to_string(languageId) + " is given twice");
            }
            perLanguage[count].first = languageId;
            NPlatform::WideFromUtf8Into(Utf8(text), perLanguage[count].second);
            ++count;
        }
        return VName(perLanguage);
    }

    // Converts a key of a name object by hand, so that signs, blanks and other characters are
    // refused instead of skipped. Leading zeros are accepted: "01033" gives 1033. A key of up to
    // ten digits passes the first test, so "4294967296" gets as far as the range check and is
    // refused there.
    unsigned int LanguageId(std::string_view key, const VPlace& place) const {
        bool digits = !key.empty() && key.size() <= 10;
        for (char c : key) {
            digits = digits && c >= '0' && c <= '9';
        }
        if (!digits) {
            Fail(place,
                 "language id " + Quoted(key) + " is not a decimal number from 0 to " + std::to_string(UINT_MAX));
        }
        // At most ten digits: no overflow.
        unsigned long long value = 0;
        for (char c : key) {
            value = value * 10 + static_cast<unsigned long long>(c - '0');
        }
        if (value > UINT_MAX) {
            Fail(place,
                 "language id " + std::string(key) + " is out of range (at most " + std::to_string(UINT_MAX) + ")");
        }
        const auto id = static_cast<unsigned int>(value);
        // Names may use declared languages only, which is why ReadLanguages has to be finished
        // before any name is read.
        if (!mpDoc->Languages().Find(id)) {
            Fail(place, "language " + std::to_string(id) + " is not declared in /languages");
        }
        return id;
    }

    void ReadStateGroup(const VValue& value, const VPlace& place) {
        const VObject object(value, place, {"id", "name", "sourceName", "states"});
        VId id = ReadId(object);
        VName name = ReadName(object, id);
        // A null result means the id is taken. By then id.text has been moved from, so the message
        // uses the view into the tree.
        VStateGroup* pGroup = mpDoc->AddStateGroup(std::move(id.text), std::move(name));
        if (!pGroup) {
            Fail(object.At("id"), "duplicate state group id " + Quoted(id.utf8));
        }
        if (const VValue* pSourceName = object.Optional("sourceName")) {
            pGroup->SetSourceName(Text(*pSourceName, object.At("sourceName")));
        }
        // Keyed by the view into the tree, not by a copy, so the tree must outlive the map. Group
        // and ReadVariant find state groups through this entry.
        mGroupsByUtf8.emplace(id.utf8, pGroup);
        Locate(pGroup, place);
        const VValue* pStates = object.Optional("states");
        // Only a hint for the group's storage. A "states" member of the wrong type is passed over
        // here and reported by ForEachElement just below.
        if (pStates && pStates->IsArray()) {
            pGroup->ReserveStates(pStates->size());
        }
        ForEachElement(pStates, object.At("states"), [&](const VValue& stateValue, const VPlace& statePlace) {
            const VObject state(stateValue, statePlace, {"id", "name"});
            VId stateId = ReadId(state);
            // In a large group the state's index slot is seldom in the
            // cache: it is fetched while the name is read.
            pGroup->PrefetchState(stateId.text);
            VName stateName = ReadName(state, stateId);
            VState* pState = pGroup->AddState(std::move(stateId.text), std::move(stateName));
            if (!pState) {
                Fail(state.At("id"),
                     "duplicate state id " + Quoted(stateId.utf8) + " in state group " + Quoted(id.utf8));
            }
            Locate(pState, statePlace);
        });
    }

    void ReadProtocolService(const VValue& value, const VPlace& place) {
        const VObject object(value, place, {"id", "request"});
        const VId id = ReadId(object);
        const VValue& request = object.Required("request");
        // Checks the kind alone, not U+0000, because the text is not kept as text: the hex parser
        // judges its content.
        RequireType(request, VKind::String, "string", object.At("request"));
        std::string problem;
        // "" is a request without bytes: ODX requests without leading constants.
        const std::string_view requestText = Utf8(request);
        std::optional<std::vector<std::uint8_t>> bytes =
            requestText.empty() ? std::vector<std::uint8_t>{} : NHexBytes::Parse(requestText, problem);
        // Reached only when a non-empty text could not be parsed; `problem` then holds the reason.
        // An empty request takes the other branch above and gives an empty byte list, not an
        // error.
        if (!bytes) {
            Fail(object.At("request"), "bad hex string " + Quoted(Utf8(request)) + ": " + problem);
        }
        VProtocolService* pProtocol = mpDoc->AddProtocolService(id.text, std::move(*bytes));
        if (!pProtocol) {
            Fail(object.At("id"), "duplicate protocol service id " + Quoted(id.utf8));
        }
        // Lets ProtocolOf resolve a service's reference without converting it to UTF-16.
        mProtocolsByUtf8.emplace(id.utf8, pProtocol);
    }

    void ReadVariant(const VValue& value, const VPlace& place) {
        const VObject object(value, place, {"id", "name", "stateGroups", "classes"});
        VId id = ReadId(object);
        VName name = ReadName(object, id);
        VVariant* pVariant = mpDoc->AddVariant(std::move(id.text), std::move(name));
        if (!pVariant) {
            Fail(object.At("id"), "duplicate variant id " + Quoted(id.utf8));
        }
        Locate(pVariant, place);
        // Absent and empty are different cases: an absent member leaves the variant's groups as
        // AddVariant set them, while [] sets an empty list. Hence the null test here, although
        // ForEachElement would accept null.
        if (const VValue* pGroups = object.Optional("stateGroups")) {
            std::vector<VStateGroup*> groups;
            std::unordered_set<const VStateGroup*> named;
            ForEachElement(pGroups, object.At("stateGroups"), [&](const VValue& group, const VPlace& groupPlace) {
                CheckText(group, groupPlace);
                const auto found = mGroupsByUtf8.find(Utf8(group));
                if (found == mGroupsByUtf8.end()) {
                    Fail(groupPlace, "no state group " + Quoted(Utf8(group)));
                }
                if (!named.insert(found->second).second) {
                    Fail(groupPlace, "state group " + Quoted(Utf8(group)) + " is named twice");
                }
                groups.push_back(found->second);
            });
            // Must happen before the classes are read, because Group asks the variant whether it
            // sees a state group for every transition and precondition of its services.
            pVariant->SetStateGroups(groups);
        }
        ForEachElement(object.Optional("classes"), object.At("classes"),
                       [&](const VValue& classValue, const VPlace& classPlace) {
                           ReadClass(*pVariant, id, classValue, classPlace);
                       });
    }

    // `variantId` is passed down for messages only; its text has already been moved into the
    // variant, so only its utf8 part may be used here and in ReadInstance.
    void ReadClass(VVariant& variant, const VId& variantId, const VValue& value, const VPlace& place) {
        const VObject object(value, place, {"id", "name", "instances"});
        VId id = ReadId(object, true);
        VName name = ReadName(object, id);
        VDiagClassTemplate* pClass = variant.AddDiagClass(std::move(id.text), std::move(name));
        if (!pClass) {
            Fail(object.At("id"), "duplicate class id " + Quoted(id.utf8) + " in variant " + Quoted(variantId.utf8));
        }
        ForEachElement(object.Optional("instances"), object.At("instances"),
                       [&](const VValue& instanceValue, const VPlace& instancePlace) {
                           ReadInstance(*pClass, variantId, instanceValue, instancePlace);
                       });
    }

    void ReadInstance(VDiagClassTemplate& diagClass, const VId& variantId, const VValue& value, const VPlace& place) {
        const VObject object(value, place, {"id", "name", "activated", "staticValue", "services"});
        VId id = ReadId(object, true);
        // An instance is active unless the file says otherwise, and `staticValue` stays without a
        // value when the member is missing, which keeps "not given" distinct from 0.
        bool activated = true;
        if (const VValue* pActivated = object.Optional("activated")) {
            RequireType(*pActivated, VKind::Boolean, "boolean", object.At("activated"));
            activated = pActivated->Boolean();
        }
        std::optional<unsigned int> staticValue;
        if (const VValue* pStatic = object.Optional("staticValue")) {
            staticValue = ReadUnsigned(*pStatic, object.At("staticValue"));
        }
        VName name = ReadName(object, id);
        VDiagInstance* pInstance = diagClass.AddInstance(std::move(id.text), std::move(name), activated, staticValue);
        if (!pInstance) {
            Fail(object.At("id"), "duplicate instance id " + Quoted(id.utf8) + " in variant " + Quoted(variantId.utf8));
        }
        ForEachElement(object.Optional("services"), object.At("services"),
                       [&](const VValue& serviceValue, const VPlace& servicePlace) {
                           ReadService(*pInstance, id, serviceValue, servicePlace);
                       });
    }

    void ReadService(VDiagInstance& instance, const VId& instanceId, const VValue& value, const VPlace& place) {
        const VObject object(value, place,
                             {"id", "name", "protocolService", "transitions", "alternativeTransitions",
                              "preconditions"});
        VId id = ReadId(object, true);
        const VValue& protocolValue = object.Required("protocolService");
        // The protocol service is resolved before the service is added, as AddService takes it by
        // reference. A reference to an unknown one therefore stops the read before the service
        // exists.
        VProtocolService* pProtocol = ProtocolOf(protocolValue, object.At("protocolService"));
        VName name = ReadName(object, id);
        VService* pService = instance.AddService(std::move(id.text), std::move(name), *pProtocol);
        if (!pService) {
            Fail(object.At("id"),
                 "duplicate service id " + Quoted(id.utf8) + " in instance " + Quoted(instanceId.utf8));
        }
        Locate(pService, place);
        // Records a second location for the same service, that of its reference, with the protocol
        // service as the part.
        Locate(pService, object.At("protocolService"), pProtocol);
        // Transitions must be read before alternatives: ReadAlternatives looks up the ordinary
        // transition from the same state and refuses an entry that has none.
        if (const VValue* pTransitions = object.Optional("transitions")) {
            ReadTransitions(*pService, *pTransitions, object.At("transitions"));
        }
        if (const VValue* pAlternatives = object.Optional("alternativeTransitions")) {
            ReadAlternatives(*pService, *pAlternatives, object.At("alternativeTransitions"));
        }
        if (const VValue* pPreconditions = object.Optional("preconditions")) {
            ReadPreconditions(*pService, *pPreconditions, object.At("preconditions"));
        }
    }

    // Equal UTF-8 ids are equal UTF-16 ids, so a protocol service is looked
    // up by the text as it stands; the UTF-16 look-up only says what is
    // wrong with a value that names none.
    VProtocolService* ProtocolOf(const VValue& value, const VPlace& place) const {
        if (value.IsString()) {
            if (const auto found = mProtocolsByUtf8.find(Utf8(value)); found != mProtocolsByUtf8.end()) {
                return found->second;
            }
        }
        // Text throws first for a value that is not a string or holds U+0000. Only a well-formed
        // id that names no protocol service gets as far as the last message.
        if (VProtocolService* pProtocol = mpDoc->FindProtocolService(Text(value, place))) {
            return pProtocol;
        }
        Fail(place, "no protocol service " + Quoted(Utf8(value)));
    }

    // Transitions and preconditions name groups by the ids of the file;
    // equal UTF-8 ids are equal UTF-16 ids, so a group is looked up by its
    // key as it stands.
    // The group must be one the service's variant sees.
    VStateGroup& Group(std::string_view key, const VPlace& place, const VService& service) const {
        const auto found = mGroupsByUtf8.find(key);
        if (found == mGroupsByUtf8.end()) {
            Fail(place, "no state group " + Quoted(key));
        }
        // Climbs from the service through its instance and class to the variant, so callers need
        // not pass the variant along. A group that exists in the file is still refused if this
        // variant does not see it.
        const VVariant& variant = service.DiagInstance().DiagClassTemplate().Variant();
        if (!variant.SeesStateGroup(*found->second)) {
            Fail(place, "state group " + Quoted(key) + " is not among the \"stateGroups\" of variant " +
                            Quoted(NPlatform::Utf8FromWide(variant.Id())));
        }
        return *found->second;
    }

    // Each group key is given once per object and names a group of its own,
    // so the manager starts empty here and its own look-ups find repeats.
    void ReadTransitions(VService& service, const VValue& value, const VPlace& place) {
        RequireType(value, VKind::Object, "object", place);
        for (const VValue& pairs : value) {
            const std::string_view key = pairs.Key();
            const VPlace groupPlace = place.Member(key);
            VStateGroup& group = Group(key, groupPlace, service);
            VStateManager& manager = service.Transitions().StateManager(group);
            ForEachElement(&pairs, groupPlace, [&](const VValue& pair, const VPlace& pairPlace) {
                // The size is tested before pair[0] and pair[1] are touched.
                if (!pair.IsArray() || pair.size() != 2) {
                    Fail(pairPlace, std::string("must be a pair [from, to] of state ids, not ") +
                                        (pair.IsArray() ? "an array of " + std::to_string(pair.size())
                                                        : std::string(pair.TypeName())));
                }
                VState& from = StateOf(group, key, pair[0], pairPlace.Element(0));
                VState& to = StateOf(group, key, pair[1], pairPlace.Element(1));
                // Allows one transition per source state and group. [["a","b"],["b","a"]] is
                // accepted; in [["a","b"],["a","c"]] the second pair is refused at its first
                // element, as "a" already leads to "b". The test must come before AddTransition,
                // or the new pair would find itself.
                if (manager.GetExecutiveTransition(from)) {
                    Fail(pairPlace.Element(0),
                         "state " + Quoted(Utf8(pair[0])) + " already has a transition in state group " + Quoted(key));
                }
                manager.AddTransition(from, to);
                Locate(&manager, pairPlace, &from);
            });
        }
    }

    // Each alternative is a further outcome from a state the service already
    // leaves by its transition, so it must name another target than that one
    // and than the alternatives before it.
    void ReadAlternatives(VService& service, const VValue& value, const VPlace& place) {
        RequireType(value, VKind::Object, "object", place);
        for (const VValue& entries : value) {
            const std::string_view key = entries.Key();
            const VPlace groupPlace = place.Member(key);
            VStateGroup& group = Group(key, groupPlace, service);
            VStateManager& manager = service.Transitions().StateManager(group);
            // The list's length before this group's entries, so that the locations gathered below
            // can be matched to the elements added here.
            const std::size_t first = manager.AlternativeTransitions().size();
            // Compares the pair of states without the reason, so the same two states with another
            // reason still count as a repeat. If the transition is a to b, the alternative
            // ["a","c"] is accepted, a later ["a","c","x"] is refused as given already, and so is
            // ["a","b"] because it equals the transition itself.
            std::set<std::pair<const VState*, const VState*>> given;
            std::vector<std::string> pointers;
            ForEachElement(&entries, groupPlace, [&](const VValue& entry, const VPlace& entryPlace) {
                if (!entry.IsArray() || entry.size() < 2 || entry.size() > 3) {
                    Fail(entryPlace, std::string("must be [from, to] or [from, to, reason], not ") +
                                         (entry.IsArray() ? "an array of " + std::to_string(entry.size())
                                                          : std::string(entry.TypeName())));
                }
                VState& from = StateOf(group, key, entry[0], entryPlace.Element(0));
                VState& to = StateOf(group, key, entry[1], entryPlace.Element(1));
                std::wstring reason = entry.size() == 3 ? Text(entry[2], entryPlace.Element(2)) : std::wstring();
                // Comes before the comparison with `to`, so that a state without an ordinary
                // transition gets its own message and the null pointer is never taken for a
                // target.
                VState* pFirst = manager.GetExecutiveTransition(from);
                if (!pFirst) {
                    Fail(entryPlace.Element(0), "state " + Quoted(Utf8(entry[0])) +
                                                    " has no transition in \"transitions\" for state group " +
                                                    Quoted(key) + " that this would be an alternative to");
                }
                if (pFirst == &to || !given.emplace(&from, &to).second) {
                    Fail(entryPlace, "the transition from " + Quoted(Utf8(entry[0])) + " to " + Quoted(Utf8(entry[1])) +
                                         " is given already in state group " + Quoted(key));
                }
                manager.AddAlternativeTransition(from, to, std::move(reason));
                if (mpSources) {
                    pointers.push_back(entryPlace.Pointer());
                }
            });
            // The elements stand still only once the group's list is complete.
            for (std::size_t i = 0; i < pointers.size(); ++i) {
                mpSources->Add(&manager.AlternativeTransitions()[first + i],
                               VSourceLocation{mSourceName, 0, std::move(pointers[i])});
            }
        }
    }

    void ReadPreconditions(VService& service, const VValue& value, const VPlace& place) {
        RequireType(value, VKind::Object, "object", place);
        for (const VValue& states : value) {
            const std::string_view key = states.Key();
            const VPlace groupPlace = place.Member(key);
            VStateGroup& group = Group(key, groupPlace, service);
            VStateManager& manager = service.Transitions().StateManager(group);
            ForEachElement(&states, groupPlace, [&](const VValue& state, const VPlace& statePlace) {
                VState& precondition = StateOf(group, key, state, statePlace);
                // MayBeExecuted serves here as the test whether the state is already a
                // precondition. The list is tested for emptiness first, so the first state is
                // never taken for a repeat, whatever the manager answers while it has no
                // preconditions.
                if (!manager.Preconditions().empty() && manager.MayBeExecuted(precondition)) {
                    Fail(statePlace, "state " + Quoted(Utf8(state)) + " is named twice");
                }
                manager.AddPrecondition(precondition);
                Locate(&manager, statePlace, &precondition);
            });
        }
    }

    // A state named by its id; the id is converted into one buffer kept for
    // every look-up, so naming a state allocates nothing.
    VState& StateOf(const VStateGroup& group, std::string_view groupKey, const VValue& value, const VPlace& place) {
        // The quick path for a valid reference. It does not look for U+0000, and need not: ids
        // were checked for it when the states were added, so such a text finds nothing and gets
        // its message from Text below.
        if (value.IsString() && Utf8(value).size() <= static_cast<std::size_t>(INT_MAX)) {
            NPlatform::WideFromUtf8Into(Utf8(value), mIdBuffer);
            if (VState* pState = group.States().Find(mIdBuffer)) {
                return *pState;
            }
        }
        Text(value, place);  // says what is wrong with a value that is no id at all
        // Text has returned by now, so the value is known to be a string and may be quoted.
        Fail(place, "no state " + Quoted(Utf8(value)) + " in state group " + Quoted(groupKey));
    }

    VSourceMap* mpSources;
    // A reference to the caller's string, which must outlive the reader; it is copied into
    // locations as they are recorded.
    const std::string& mSourceName;
    std::unique_ptr<VEcuDoc> mpDoc;
    // The keys are views into the tree and the values plain pointers to objects owned by the
    // document; neither map owns anything.
    std::unordered_map<std::string_view, VStateGroup*> mGroupsByUtf8;
    std::unordered_map<std::string_view, VProtocolService*> mProtocolsByUtf8;
    // Overwritten by the next StateOf call. Callers keep the VState reference it returns, not this
    // text, so looking up "from" and then "to" is fine.
    std::wstring mIdBuffer;
    // Kept between names so that the strings in its slots can reuse their memory. Only ReadName
    // uses it, and its content means nothing once the VName is built.
    VTextsPerLanguage mNameTexts;
};

}  // namespace

// The reader is a temporary that lives for this one call, and the caller owns the document
// returned. `pSources` may be null; otherwise it receives addresses of objects inside that
// document, which are of use only while the document lives.
std::unique_ptr<VEcuDoc> Read(const NJsonDocument::VTree& tree, VSourceMap* pSources, const std::string& sourceName) {
    return VReader(pSources, sourceName).Read(tree.Root());
}

}  // namespace Kelmar::NEcuDocReader

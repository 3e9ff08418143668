// The host's diagnostic model library, as far as the visualizer and the hosts
// use it: an ECU document with languages, state groups and their states,
// protocol services, and variants holding diagnostic classes, their instances
// and the instances' services with their state transitions.
//
// All names are UTF-16 code units held in wchar_t; on platforms where wchar_t
// is wider, every unit stays at or below 0xFFFF, so text outside the Basic
// Multilingual Plane is a surrogate pair as on Windows.
//
// A document owns every object in it; objects never move once made, so
// references and pointers to them stay valid for the document's life.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/KelmarExport.h"
#include "model/SourceMap.h"
#include "model/detail/IdIndex.h"
#include "model/detail/ObjectBlocks.h"

namespace Kelmar {

class VEcuDoc;
class VEcuDocTraverser;
class VVariant;
class VDiagClassTemplate;
class VDiagInstance;
class VService;
class VStateGroup;
class VState;
class VStateManager;
class VProtocolService;
class VLanguageSet;

// A non-owning handle to a model object; never null.
template <class T>
class VSmarty {
public:
    explicit VSmarty(T& object) : mpObject(&object) {}
    T* operator->() const { return mpObject; }
    T& operator*() const { return *mpObject; }
    T* Get() const { return mpObject; }

private:
    T* mpObject;
};

// Walks a collection of model objects in its fixed order.
template <class T>
class VExternalIterator {
public:
    using Storage = typename std::vector<T*>::const_iterator;

    explicit VExternalIterator(Storage position) : mPosition(position) {}
    VSmarty<T> operator*() const { return VSmarty<T>(**mPosition); }
    T* operator->() const { return *mPosition; }
    VExternalIterator& operator++() {
        ++mPosition;
        return *this;
    }
    VExternalIterator operator++(int) {
        VExternalIterator before = *this;
        ++mPosition;
        return before;
    }
    bool operator==(const VExternalIterator& other) const { return mPosition == other.mPosition; }
    bool operator!=(const VExternalIterator& other) const { return mPosition != other.mPosition; }

private:
    Storage mPosition;
};

// Texts by language id, in ascending order of the ids, each id once.
using VTextsPerLanguage = std::vector<std::pair<unsigned int, std::wstring>>;

// One text of a name and its language. The text is followed by a NUL in
// memory and lives as long as the name.
struct VLanguageText {
    unsigned int language;
    std::wstring_view text;
};

// A display name: one text for every language, or a text per language id.
class KELMAR_API VName {
    struct VEntry {
        unsigned int language;
        std::size_t offset;  // in wchar_t after the entries
        std::size_t length;
    };

public:
    // The texts of the languages, in ascending order of their ids.
    class VTexts {
    public:
        class VIterator {
        public:
            VIterator(const VEntry* pEntry, const wchar_t* pTexts) : mpEntry(pEntry), mpTexts(pTexts) {}
            VLanguageText operator*() const {
                return {mpEntry->language, {mpTexts + mpEntry->offset, mpEntry->length}};
            }
            VIterator& operator++() {
                ++mpEntry;
                return *this;
            }
            bool operator==(const VIterator& other) const { return mpEntry == other.mpEntry; }
            bool operator!=(const VIterator& other) const { return mpEntry != other.mpEntry; }

        private:
            const VEntry* mpEntry;
            const wchar_t* mpTexts;
        };

        VIterator begin() const { return {mpEntries, mpTexts}; }
        VIterator end() const { return {mpEntries + mCount, mpTexts}; }
        std::size_t size() const { return mCount; }
        bool empty() const { return mCount == 0; }

    private:
        friend class VName;
        VTexts(const VEntry* pEntries, std::size_t count, const wchar_t* pTexts)
            : mpEntries(pEntries), mCount(count), mpTexts(pTexts) {}
        const VEntry* mpEntries;
        std::size_t mCount;
        const wchar_t* mpTexts;
    };

    VName() = default;
    VName(std::wstring everyLanguage);                               // NOLINT: implicit by design
    VName(const wchar_t* everyLanguage);                             // NOLINT
    VName(const std::map<unsigned int, std::wstring>& perLanguage);  // NOLINT
    // Texts of distinct language ids, in any order.
    VName(const VTextsPerLanguage& perLanguage);  // NOLINT
    VName(const VName& other);
    VName& operator=(const VName& other);
    VName(VName&& other) noexcept = default;
    VName& operator=(VName&& other) noexcept = default;
    ~VName() = default;

    // The text for `languageId`: the text of that language, else the text of
    // `defaultLanguageId`, else the text for every language, else empty.
    // A NUL follows it in memory.
    std::wstring_view Get(unsigned int languageId, unsigned int defaultLanguageId) const;

    bool HasEveryLanguageText() const { return mEveryLanguage.has_value(); }
    const std::optional<std::wstring>& EveryLanguageText() const { return mEveryLanguage; }
    VTexts PerLanguage() const;

private:
    // The block's size in bytes, then its entries, then their texts.
    struct VHeader {
        std::size_t bytes;
        std::size_t count;
    };

    template <class Pairs>
    void Pack(const Pairs& texts);
    const VEntry* Entries() const;
    const wchar_t* Texts() const;
    const VEntry* Find(unsigned int languageId) const;

    std::optional<std::wstring> mEveryLanguage;
    // Every per-language text in one block, where a vector of strings would
    // take an allocation per text and one for the vector; null without any.
    std::unique_ptr<std::byte[]> mpTexts;
};

// Something with an identifier and a display name in the document's languages.
class KELMAR_API VNamedElement {
public:
    VNamedElement(const VEcuDoc& doc, std::wstring id, VName name);
    virtual ~VNamedElement() = default;
    VNamedElement(const VNamedElement&) = delete;
    VNamedElement& operator=(const VNamedElement&) = delete;

    const std::wstring& Id() const { return mId; }
    const VName& Name() const { return mName; }

    // Display name in that language, else in the document's default language,
    // else empty. The text lives as long as the element, unless the document
    // hands names out through one buffer (VEcuDoc::SetReusedNameBuffer): then
    // only until the next GetName call on any element of the document.
    virtual const wchar_t* GetName(unsigned int languageId) const;

protected:
    const VEcuDoc& Doc() const { return mDoc; }

private:
    const VEcuDoc& mDoc;
    std::wstring mId;
    VName mName;
};

class KELMAR_API VLanguage {
public:
    VLanguage(unsigned int id, std::wstring name, std::wstring tag = {})
        : mId(id), mName(std::move(name)), mTag(std::move(tag)) {}
    unsigned int Id() const { return mId; }
    // What the language calls itself ("Deutsch").
    const std::wstring& Name() const { return mName; }
    // Its language tag ("de-DE") where the description gives one, else empty.
    const std::wstring& Tag() const { return mTag; }

private:
    unsigned int mId;
    std::wstring mName;
    std::wstring mTag;
};

class KELMAR_API VLanguageSet {
public:
    // The default language; a document without languages answers with a
    // language of id 0.
    VLanguage& GetDefault();
    const VLanguage& GetDefault() const;
    VLanguage* Find(unsigned int id);
    const std::vector<std::unique_ptr<VLanguage>>& All() const { return mLanguages; }

    // Adds a language; the first one added is the default until SetDefault.
    // Returns null when the id is taken.
    VLanguage* Add(unsigned int id, std::wstring name, std::wstring tag = {});
    // false when no language has that id.
    bool SetDefault(unsigned int id);

private:
    std::vector<std::unique_ptr<VLanguage>> mLanguages;
    std::unordered_map<unsigned int, VLanguage*> mById;
    VLanguage mNoLanguage{0, L""};
    VLanguage* mpDefault = nullptr;
};

class KELMAR_API VState : public VNamedElement {
public:
    VState(const VEcuDoc& doc, VStateGroup& group, std::wstring id, VName name);
    VStateGroup& StateGroup() const { return mGroup; }

private:
    VStateGroup& mGroup;
};

class KELMAR_API VStateCollection {
public:
    VExternalIterator<VState> Begin() const { return VExternalIterator<VState>(mStates.begin()); }
    VExternalIterator<VState> End() const { return VExternalIterator<VState>(mStates.end()); }
    std::size_t Size() const { return mStates.size(); }
    VState* Find(std::wstring_view id) const;

private:
    friend class VStateGroup;
    VObjectBlocks<VState> mStorage;
    // The states in their order.
    std::vector<VState*> mStates;
    VIdIndex<VState> mById;
};

class KELMAR_API VStateGroup : public VNamedElement {
public:
    VStateGroup(const VEcuDoc& doc, std::wstring id, VName name);
    VStateCollection& States() { return mStates; }
    const VStateCollection& States() const { return mStates; }

    // Appends a state; null when the id is taken in this group.
    VState* AddState(std::wstring id, VName name);
    // Room for `count` states in all, so that adding that many moves no
    // state and rebuilds no index.
    void ReserveStates(std::size_t count);
    // A hint before AddState(id, ...): starts reading the part of the index
    // that call reads, which in a large group is seldom in the cache.
    void PrefetchState(std::wstring_view id) const { mStates.mById.Prefetch(id); }

    // The name the description file gives the group, where that differs
    // from the id the document gives it: an ODX chart's SHORT-NAME
    // ("Session" for the group "Engine.Session"). Else the id.
    const std::wstring& SourceName() const { return mSourceName.empty() ? Id() : mSourceName; }
    void SetSourceName(std::wstring name) { mSourceName = std::move(name); }

private:
    VStateCollection mStates;
    std::wstring mSourceName;
};

// A further state a service may lead to from a state that already has its
// transition, when the outcome depends on the request or the answer (a key
// accepted or refused). `mReason` says when this one is taken; it may be empty.
struct VAlternativeTransition {
    VState* mpFrom;
    VState* mpTo;
    std::wstring mReason;
};

// What one service does within one state group: where it leads from each
// state, and in which states it may run.
class KELMAR_API VStateManager {
public:
    using VAlternativeTransition = Kelmar::VAlternativeTransition;

    explicit VStateManager(VStateGroup& group) : mGroup(group) {}
    VStateManager(const VStateManager&) = delete;
    VStateManager& operator=(const VStateManager&) = delete;

    // True when the service names no precondition states for this group, or
    // names this one. Constant time.
    bool MayBeExecuted(VState& state) const;
    // The state reached when the service runs in `state`, or null. Constant
    // time: the writer asks every manager about every state of the group.
    VState* GetExecutiveTransition(VState& state) const;
    VStateGroup& StateGroup() const { return mGroup; }

    // Sets the target from `from`; a later call for the same source wins.
    void AddTransition(VState& from, VState& to);
    void AddPrecondition(VState& state);
    // Appends a further outcome from `from`. The first transition from a
    // state stays what GetExecutiveTransition and TransitionList give (and
    // what a chart draws); alternatives are kept beside it in the order
    // added. The caller keeps them distinct from it and from each other.
    void AddAlternativeTransition(VState& from, VState& to, std::wstring reason);

    const std::vector<std::pair<VState*, VState*>>& TransitionList() const { return mTransitions; }
    const std::vector<VState*>& Preconditions() const { return mPreconditions; }
    // Every alternative transition, in the order added; once the document
    // is loaded the elements no longer move.
    const std::vector<VAlternativeTransition>& AlternativeTransitions() const { return mAlternatives; }

private:
    // Up to this many entries a scan of the list is as fast as a hash look-up
    // and allocates nothing; beyond it the index below is kept.
    static constexpr std::size_t kScanLimit = 8;

    VStateGroup& mGroup;
    std::vector<std::pair<VState*, VState*>> mTransitions;
    // Source state to its position in mTransitions, once they pass kScanLimit.
    std::unordered_map<const VState*, std::size_t> mTransitionIndex;
    std::vector<VAlternativeTransition> mAlternatives;
    std::vector<VState*> mPreconditions;
    // Every precondition, once they pass kScanLimit.
    std::unordered_set<const VState*> mPreconditionSet;
};

class KELMAR_API VTransitions {
public:
    VTransitions() = default;
    VTransitions(const VTransitions&) = delete;
    VTransitions& operator=(const VTransitions&) = delete;

    // The manager for that group; made empty on first request when the service
    // has nothing in that group. Always the same object for the same group.
    VStateManager& StateManager(VStateGroup& group);

    // Every manager made so far, in the order their groups were first named:
    // those holding the service's transitions and preconditions, and the empty
    // ones that StateManager made for a group the service has nothing in.
    const std::vector<std::unique_ptr<VStateManager>>& Managers() const { return mManagers; }

private:
    // As in VStateManager: a scan up to this many managers, an index beyond.
    static constexpr std::size_t kScanLimit = 8;

    std::vector<std::unique_ptr<VStateManager>> mManagers;
    std::unordered_map<const VStateGroup*, VStateManager*> mByGroup;
};

class KELMAR_API VProtocolService {
public:
    VProtocolService(std::wstring id, std::vector<std::uint8_t> request)
        : mId(std::move(id)), mRequest(std::move(request)) {}
    const std::wstring& Id() const { return mId; }
    const std::vector<std::uint8_t>& Request() const { return mRequest; }

private:
    std::wstring mId;
    std::vector<std::uint8_t> mRequest;
};

class KELMAR_API VDiagClassServiceTemplate {
public:
    explicit VDiagClassServiceTemplate(VProtocolService& protocolService) : mProtocolService(protocolService) {}
    VProtocolService& ProtocolService() const { return mProtocolService; }

private:
    VProtocolService& mProtocolService;
};

// Something with a qualified name path that identifies it in its variant.
class KELMAR_API VQualified {
public:
    virtual ~VQualified() = default;
    virtual const wchar_t* GetNamePaths() const = 0;
};

class KELMAR_API VService : public VNamedElement, public VQualified {
public:
    VService(const VEcuDoc& doc, VDiagInstance& instance, std::wstring id, VName name,
             VProtocolService& protocolService);

    // Identifiers of the service's diagnostic class, its instance and itself,
    // joined by ".".
    const wchar_t* GetNamePaths() const override { return mNamePaths.c_str(); }
    VTransitions& Transitions() { return mTransitions; }
    VDiagClassServiceTemplate& DiagClassServiceTemplate() { return mTemplate; }
    VDiagInstance& DiagInstance() const { return mInstance; }

private:
    VDiagInstance& mInstance;
    VDiagClassServiceTemplate mTemplate;
    VTransitions mTransitions;
    std::wstring mNamePaths;
};

class KELMAR_API VStaticValue {
public:
    explicit VStaticValue(unsigned int value) : mValue(value) {}
    unsigned int GetStaticValue() const { return mValue; }

private:
    unsigned int mValue;
};

class KELMAR_API VDiagClassTemplate : public VNamedElement {
public:
    VDiagClassTemplate(const VEcuDoc& doc, VVariant& variant, std::wstring id, VName name);
    VVariant& Variant() const { return mVariant; }

    // Adds an instance of this class to the variant; null when the id is taken
    // in the variant.
    VDiagInstance* AddInstance(std::wstring id, VName name, bool activated = true,
                               std::optional<unsigned int> staticValue = std::nullopt);

private:
    friend class VVariant;
    VVariant& mVariant;
    // Position among the variant's classes, and how many instances it has.
    std::size_t mIndex = 0;
    std::size_t mInstanceCount = 0;
};

// Something that holds services of one diagnostic class and can be switched off.
class KELMAR_API VContainer {
public:
    VContainer(VDiagClassTemplate& diagClass, bool activated) : mDiagClass(diagClass), mActivated(activated) {}
    virtual ~VContainer() = default;
    bool IsActivated() const { return mActivated; }
    VDiagClassTemplate& DiagClassTemplate() const { return mDiagClass; }

private:
    VDiagClassTemplate& mDiagClass;
    bool mActivated;
};

class KELMAR_API VDiagInstance : public VNamedElement, public VContainer {
public:
    VDiagInstance(const VEcuDoc& doc, VDiagClassTemplate& diagClass, std::wstring id, VName name, bool activated,
                  std::optional<unsigned int> staticValue);

    // The instance's static value, or null when it has none.
    VStaticValue* GetStaticValue() { return mStaticValue ? mStaticValue.get() : nullptr; }

    const std::vector<std::unique_ptr<VService>>& Services() const { return mServices; }
    // Appends a service; null when the id is taken in this instance.
    VService* AddService(std::wstring id, VName name, VProtocolService& protocolService);

private:
    std::unique_ptr<VStaticValue> mStaticValue;
    std::vector<std::unique_ptr<VService>> mServices;
    VIdIndex<VService> mServiceById;
};

class KELMAR_API VVariant : public VNamedElement {
public:
    VVariant(VEcuDoc& doc, std::wstring id, VName name);

    virtual VEcuDoc& EcuDoc() const;

    const std::vector<std::unique_ptr<VDiagClassTemplate>>& DiagClasses() const { return mClasses; }
    // Diagnostic instances in document order: by class, then within a class
    // in the order they were added.
    const std::vector<VDiagInstance*>& DiagInstances() const { return mInstances; }

    // Appends a class; null when the id is taken in this variant.
    VDiagClassTemplate* AddDiagClass(std::wstring id, VName name);
    // Finds a service by its GetNamePaths() text; null when there is none.
    VService* FindService(std::wstring_view namePaths) const;

    // The state groups the variant sees, in the document's order. A
    // description may give each variant its own (an ODX variant sees the
    // charts of its own and its inherited layers); where it does not, as in
    // the JSON format, every variant sees every group of the document.
    std::vector<VStateGroup*> StateGroups() const;
    // Whether the variant sees the group. Constant time.
    bool SeesStateGroup(const VStateGroup& group) const;
    // Restricts the variant to these groups of its document.
    void SetStateGroups(const std::vector<VStateGroup*>& groups);
    // Whether SetStateGroups restricted it.
    bool HasOwnStateGroups() const { return mOwnGroups; }

private:
    friend class VDiagClassTemplate;
    friend class VDiagInstance;
    VEcuDoc& mDoc;
    std::vector<std::unique_ptr<VDiagClassTemplate>> mClasses;
    std::vector<std::unique_ptr<VDiagInstance>> mInstanceStore;
    std::vector<VDiagInstance*> mInstances;
    VIdIndex<VDiagClassTemplate> mClassById;
    VIdIndex<VDiagInstance> mInstanceById;
    struct VKeyByNamePaths {
        static std::wstring_view Of(const VService& service) { return service.GetNamePaths(); }
    };
    // Services by GetNamePaths(). Ids with "." can give two services one key;
    // then FindService walks the instances, so the first in walk order wins.
    VIdIndex<VService, VKeyByNamePaths> mServiceByKey;
    bool mKeysCollide = false;
    bool mOwnGroups = false;
    std::unordered_set<const VStateGroup*> mGroups;
};

// The hooks a walk of an ECU document calls. The base versions walk on into
// the children: a variant's diagnostic instances, an instance's services.
class KELMAR_API VInstanceTraverser {
public:
    VInstanceTraverser() = default;
    virtual ~VInstanceTraverser() = default;
    VInstanceTraverser(const VInstanceTraverser&) = default;
    VInstanceTraverser& operator=(const VInstanceTraverser&) = default;

protected:
    friend class VEcuDoc;
    virtual void DescendVariant(VVariant& variant);
    virtual void DescendDiagInstance(VDiagInstance& instance);
    virtual void DescendService(VService& service);
};

class KELMAR_API VEcuDocTraverser : public VInstanceTraverser {
public:
    VEcuDocTraverser() = default;
};

class KELMAR_API VEcuDoc {
public:
    VEcuDoc() = default;
    virtual ~VEcuDoc() = default;
    VEcuDoc(const VEcuDoc&) = delete;
    VEcuDoc& operator=(const VEcuDoc&) = delete;

    // Walks every variant, its diagnostic instances and their services in
    // document order, calling the traverser's hooks.
    virtual void Accept(VEcuDocTraverser& traverser);

    VLanguageSet& Languages() { return mLanguages; }
    const VLanguageSet& Languages() const { return mLanguages; }

    const std::vector<std::unique_ptr<VStateGroup>>& StateGroups() const { return mStateGroups; }
    const std::vector<std::unique_ptr<VProtocolService>>& ProtocolServices() const { return mProtocolServices; }
    const std::vector<std::unique_ptr<VVariant>>& Variants() const { return mVariants; }

    // Each Add returns null when the id is taken.
    VStateGroup* AddStateGroup(std::wstring id, VName name);
    VProtocolService* AddProtocolService(std::wstring id, std::vector<std::uint8_t> request);
    VVariant* AddVariant(std::wstring id, VName name);

    // Constant time, as are the other look-ups by id.
    VStateGroup* FindStateGroup(std::wstring_view id) const;
    VProtocolService* FindProtocolService(std::wstring_view id) const;
    VVariant* FindVariant(std::wstring_view id) const;

    // The model library may hand out every name in one buffer that its next
    // GetName call overwrites; with `reused` true this stand-in does so, so
    // that callers can be tested against that behaviour. Off by default.
    void SetReusedNameBuffer(bool reused) { mReusedNameBuffer = reused; }
    // The text in the document's one name buffer when names share it, else
    // the text itself, which a NUL must follow in memory.
    const wchar_t* HandOutName(std::wstring_view name) const;

    // Where the document's objects stand in the file it was loaded from;
    // null unless the loader was asked to keep that.
    const VSourceMap* Sources() const { return mpSources.get(); }
    void KeepSources(std::unique_ptr<VSourceMap> pSources) { mpSources = std::move(pSources); }

private:
    std::unique_ptr<VSourceMap> mpSources;
    bool mReusedNameBuffer = false;
    mutable std::wstring mNameBuffer;
    VLanguageSet mLanguages;
    std::vector<std::unique_ptr<VStateGroup>> mStateGroups;
    std::vector<std::unique_ptr<VProtocolService>> mProtocolServices;
    std::vector<std::unique_ptr<VVariant>> mVariants;
    VIdIndex<VStateGroup> mStateGroupById;
    VIdIndex<VProtocolService> mProtocolServiceById;
    VIdIndex<VVariant> mVariantById;
};

// Prepares the request of a service of one diagnostic instance.
class KELMAR_API VOpGenerateServiceAbstractVisitor {
public:
    explicit VOpGenerateServiceAbstractVisitor(VDiagInstance& instance);
    virtual ~VOpGenerateServiceAbstractVisitor();
    VOpGenerateServiceAbstractVisitor(const VOpGenerateServiceAbstractVisitor&) = delete;
    VOpGenerateServiceAbstractVisitor& operator=(const VOpGenerateServiceAbstractVisitor&) = delete;

    // Builds the request: the protocol service's request bytes, then, when the
    // instance has a static value, that value's bytes big-endian in as few
    // bytes as it needs (at least one).
    void Generate(unsigned int staticValue, VProtocolService& protocolService);

    // The request as upper-case hex bytes separated by single blanks, such as
    // "10 03"; empty before Generate.
    const wchar_t* GetReqStr() const { return mRequestText.c_str(); }

    // Generators alive in this process, so callers can prove each was released.
    static long LiveCount();
    // Generators made, and Generate calls made, since the process started.
    static long MadeCount();
    static long GenerateCount();

private:
    VDiagInstance& mInstance;
    std::wstring mRequestText;
};

}  // namespace Kelmar

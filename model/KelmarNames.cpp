// Display names, named elements and the language set.
#include <algorithm>
#include <new>

#include "model/Kelmar.h"
#include "model/Reserve.h"
#include "model/Utf16.h"

namespace Kelmar {

namespace {

// Gives Get an empty string that outlives the call, so the view it returns never refers to a
// temporary.
const std::wstring& EmptyText() {
    static const std::wstring kEmpty;
    return kEmpty;
}

}  // namespace

VName::VName(std::wstring everyLanguage) : mEveryLanguage(NUtf16::Normalize(std::move(everyLanguage))) {}

// A null pointer becomes an empty text, because std::wstring may not be built from null.
VName::VName(const wchar_t* everyLanguage) : VName(std::wstring(everyLanguage ? everyLanguage : L"")) {}

// Lays out the texts of (language id, text) pairs in one block, with the
// entries in ascending order of the ids.
template <class Pairs>
void VName::Pack(const Pairs& texts) {
    const std::size_t count = texts.size();
    // Without pairs mpTexts stays null, which Find and PerLanguage test before they touch the
    // block.
    if (count == 0) {
        return;
    }
    // The first pass only measures, with one extra unit per text for its terminator: normalized
    // lengths 3 and 5 need 4 + 6 = 10 units.
    std::size_t units = 0;
    for (const auto& entry : texts) {
        units += NUtf16::NormalizedLength(entry.second) + 1;
    }
    // The order is header, entries, texts. Entries() and Texts() repeat this arithmetic, so a
    // change of layout must be made in all three places.
    const std::size_t bytes = sizeof(VHeader) + count * sizeof(VEntry) + units * sizeof(wchar_t);
    std::unique_ptr<std::byte[]> pBlock(new std::byte[bytes]);
    auto* pHeader = new (pBlock.get()) VHeader{bytes, count};
    auto* pEntries = reinterpret_cast<VEntry*>(pHeader + 1);
    auto* pTexts = reinterpret_cast<wchar_t*>(pEntries + count);
    VEntry* pEntry = pEntries;
    wchar_t* pNext = pTexts;
    for (const auto& [language, text] : texts) {
        // There is room only for the lengths measured above, so NormalizeInto must not write more
        // units than NormalizedLength counted for the same text.
        wchar_t* pEnd = NUtf16::NormalizeInto(text, pNext);
        // Offsets count wchar_t units from the start of the texts, not addresses, so they still
        // hold in a copied block. Texts of lengths 3 and 5 get offsets 0 and 4.
        new (pEntry++)
            VEntry{language, static_cast<std::size_t>(pNext - pTexts), static_cast<std::size_t>(pEnd - pNext)};
        *pEnd = L'\0';
        pNext = pEnd + 1;
    }
    // Find's binary search depends on this order. Only the entries move; the texts stay where they
    // were written, since each entry carries its own offset.
    std::sort(pEntries, pEntries + count,
              [](const VEntry& left, const VEntry& right) { return left.language < right.language; });
    mpTexts = std::move(pBlock);
}

VName::VName(const std::map<unsigned int, std::wstring>& perLanguage) {
    Pack(perLanguage);
}

VName::VName(const VTextsPerLanguage& perLanguage) {
    Pack(perLanguage);
}

VName::VName(const VName& other) : mEveryLanguage(other.mEveryLanguage) {
    if (other.mpTexts) {
        // The header records the size of the whole block, so a plain byte copy is enough and no
        // entry needs adjusting.
        const std::size_t bytes = reinterpret_cast<const VHeader*>(other.mpTexts.get())->bytes;
        mpTexts.reset(new std::byte[bytes]);
        std::copy(other.mpTexts.get(), other.mpTexts.get() + bytes, mpTexts.get());
    }
}

VName& VName::operator=(const VName& other) {
    if (this != &other) {
        // The copy is made first, so if its allocation throws, this name keeps its old texts.
        VName copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Needs a non-null mpTexts, as does Texts(); callers check that first.
const VName::VEntry* VName::Entries() const {
    return reinterpret_cast<const VEntry*>(reinterpret_cast<const VHeader*>(mpTexts.get()) + 1);
}

const wchar_t* VName::Texts() const {
    return reinterpret_cast<const wchar_t*>(Entries() + reinterpret_cast<const VHeader*>(mpTexts.get())->count);
}

VName::VTexts VName::PerLanguage() const {
    if (!mpTexts) {
        return VTexts(nullptr, 0, nullptr);
    }
    return VTexts(Entries(), reinterpret_cast<const VHeader*>(mpTexts.get())->count, Texts());
}

const VName::VEntry* VName::Find(unsigned int languageId) const {
    if (!mpTexts) {
        return nullptr;
    }
    const VEntry* pBegin = Entries();
    const VEntry* pEnd = pBegin + reinterpret_cast<const VHeader*>(mpTexts.get())->count;
    // The search stops at the first id not below the wanted one, hence the equality test after it:
    // among 7, 9 and 12, a search for 10 stops at 12 and yields null.
    const VEntry* pFound = std::lower_bound(pBegin, pEnd, languageId,
                                            [](const VEntry& entry, unsigned int id) { return entry.language < id; });
    return pFound != pEnd && pFound->language == languageId ? pFound : nullptr;
}

// Falls back from the requested language to the default one, then to the text for every language,
// then to an empty text. The view refers to storage of this name, so it must not be used after the
// name changes or goes away.
std::wstring_view VName::Get(unsigned int languageId, unsigned int defaultLanguageId) const {
    const VEntry* pEntry = Find(languageId);
    if (!pEntry) {
        pEntry = Find(defaultLanguageId);
    }
    if (pEntry) {
        return {Texts() + pEntry->offset, pEntry->length};
    }
    if (mEveryLanguage) {
        return *mEveryLanguage;
    }
    return EmptyText();
}

VNamedElement::VNamedElement(const VEcuDoc& doc, std::wstring id, VName name)
    : mDoc(doc), mId(NUtf16::Normalize(std::move(id))), mName(std::move(name)) {}

const wchar_t* VNamedElement::GetName(unsigned int languageId) const {
    return mDoc.HandOutName(mName.Get(languageId, mDoc.Languages().GetDefault().Id()));
}

// Returning data() directly relies on the terminator that Pack writes after each text. With the
// buffer on, every call overwrites the same string, so a caller must copy a name before asking the
// document for another.
const wchar_t* VEcuDoc::HandOutName(std::wstring_view name) const {
    if (!mReusedNameBuffer) {
        return name.data();
    }
    mNameBuffer = name;
    return mNameBuffer.c_str();
}

// Callers need no null check: until a default exists they get mNoLanguage.
VLanguage& VLanguageSet::GetDefault() {
    return mpDefault ? *mpDefault : mNoLanguage;
}

const VLanguage& VLanguageSet::GetDefault() const {
    return mpDefault ? *mpDefault : mNoLanguage;
}

VLanguage* VLanguageSet::Find(unsigned int id) {
    const auto found = mById.find(id);
    return found == mById.end() ? nullptr : found->second;
}

VLanguage* VLanguageSet::Add(unsigned int id, std::wstring name, std::wstring tag) {
    if (Find(id)) {
        return nullptr;
    }
    auto language =
        std::make_unique<VLanguage>(id, NUtf16::Normalize(std::move(name)), NUtf16::Normalize(std::move(tag)));
    // Room is made before the id is indexed, so push_back cannot throw and leave mById pointing at
    // a destroyed language.
    ReserveOneMore(mLanguages);
    // The raw pointer stays good when mLanguages grows, because only the owning pointers move, not
    // the languages.
    mById.emplace(id, language.get());
    mLanguages.push_back(std::move(language));
    VLanguage* pAdded = mLanguages.back().get();
    // The first language added becomes the default until SetDefault picks another.
    if (!mpDefault) {
        mpDefault = pAdded;
    }
    return pAdded;
}

bool VLanguageSet::SetDefault(unsigned int id) {
    VLanguage* pLanguage = Find(id);
    // An unknown id leaves the current default in place.
    if (!pLanguage) {
        return false;
    }
    mpDefault = pLanguage;
    return true;
}

}  // namespace Kelmar

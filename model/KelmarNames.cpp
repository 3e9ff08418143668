// Display names, named elements and the language set.
#include <algorithm>

#include "model/Kelmar.h"
#include "model/Reserve.h"
#include "model/Utf16.h"

namespace Kelmar {

namespace {

const std::wstring& EmptyText() {
    static const std::wstring kEmpty;
    return kEmpty;
}

}  // namespace

VName::VName(std::wstring everyLanguage) : mEveryLanguage(NUtf16::Normalize(std::move(everyLanguage))) {}

VName::VName(const wchar_t* everyLanguage) : VName(std::wstring(everyLanguage ? everyLanguage : L"")) {}

VName::VName(std::map<unsigned int, std::wstring> perLanguage) {
    mPerLanguage.reserve(perLanguage.size());
    for (auto& entry : perLanguage) {
        mPerLanguage.emplace_back(entry.first, NUtf16::Normalize(std::move(entry.second)));
    }
}

VName::VName(VTextsPerLanguage perLanguage) : mPerLanguage(std::move(perLanguage)) {
    std::sort(mPerLanguage.begin(), mPerLanguage.end(),
              [](const auto& left, const auto& right) { return left.first < right.first; });
    for (auto& entry : mPerLanguage) {
        entry.second = NUtf16::Normalize(std::move(entry.second));
    }
}

const std::wstring* VName::Find(unsigned int languageId) const {
    const auto found = std::lower_bound(mPerLanguage.begin(), mPerLanguage.end(), languageId,
                                        [](const auto& entry, unsigned int id) { return entry.first < id; });
    return found != mPerLanguage.end() && found->first == languageId ? &found->second : nullptr;
}

const std::wstring& VName::Get(unsigned int languageId, unsigned int defaultLanguageId) const {
    if (const std::wstring* pText = Find(languageId)) {
        return *pText;
    }
    if (const std::wstring* pText = Find(defaultLanguageId)) {
        return *pText;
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

const wchar_t* VEcuDoc::HandOutName(const std::wstring& name) const {
    if (!mReusedNameBuffer) {
        return name.c_str();
    }
    mNameBuffer = name;
    return mNameBuffer.c_str();
}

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

VLanguage* VLanguageSet::Add(unsigned int id, std::wstring name) {
    if (Find(id)) {
        return nullptr;
    }
    auto language = std::make_unique<VLanguage>(id, NUtf16::Normalize(std::move(name)));
    ReserveOneMore(mLanguages);
    mById.emplace(id, language.get());
    mLanguages.push_back(std::move(language));
    VLanguage* pAdded = mLanguages.back().get();
    if (!mpDefault) {
        mpDefault = pAdded;
    }
    return pAdded;
}

bool VLanguageSet::SetDefault(unsigned int id) {
    VLanguage* pLanguage = Find(id);
    if (!pLanguage) {
        return false;
    }
    mpDefault = pLanguage;
    return true;
}

}  // namespace Kelmar

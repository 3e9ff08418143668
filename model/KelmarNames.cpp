// Display names, named elements and the language set.
#include "model/Kelmar.h"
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

VName::VName(std::map<unsigned int, std::wstring> perLanguage) : mPerLanguage(std::move(perLanguage)) {
    for (auto& entry : mPerLanguage) {
        entry.second = NUtf16::Normalize(std::move(entry.second));
    }
}

const std::wstring& VName::Get(unsigned int languageId, unsigned int defaultLanguageId) const {
    if (auto found = mPerLanguage.find(languageId); found != mPerLanguage.end()) {
        return found->second;
    }
    if (auto found = mPerLanguage.find(defaultLanguageId); found != mPerLanguage.end()) {
        return found->second;
    }
    if (mEveryLanguage) {
        return *mEveryLanguage;
    }
    return EmptyText();
}

VNamedElement::VNamedElement(const VEcuDoc& doc, std::wstring id, VName name)
    : mDoc(doc), mId(NUtf16::Normalize(std::move(id))), mName(std::move(name)) {}

const wchar_t* VNamedElement::GetName(unsigned int languageId) const {
    return mName.Get(languageId, mDoc.Languages().GetDefault().Id()).c_str();
}

VLanguage& VLanguageSet::GetDefault() {
    return mpDefault ? *mpDefault : mNoLanguage;
}

const VLanguage& VLanguageSet::GetDefault() const {
    return mpDefault ? *mpDefault : mNoLanguage;
}

VLanguage* VLanguageSet::Find(unsigned int id) {
    for (const auto& language : mLanguages) {
        if (language->Id() == id) {
            return language.get();
        }
    }
    return nullptr;
}

VLanguage* VLanguageSet::Add(unsigned int id, std::wstring name) {
    if (Find(id)) {
        return nullptr;
    }
    mLanguages.push_back(std::make_unique<VLanguage>(id, NUtf16::Normalize(std::move(name))));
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

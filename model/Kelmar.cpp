// The document, its variants with their diagnostic classes, instances and
// services, and the walk over them.
#include "model/Kelmar.h"
#include "model/Utf16.h"

namespace Kelmar {

namespace {

template <class T>
T* FindById(const std::vector<std::unique_ptr<T>>& items, const std::wstring& id) {
    for (const auto& item : items) {
        if (item->Id() == id) {
            return item.get();
        }
    }
    return nullptr;
}

}  // namespace

// --- services and instances -------------------------------------------------

VService::VService(const VEcuDoc& doc, VDiagInstance& instance, std::wstring id, VName name,
                   VProtocolService& protocolService)
    : VNamedElement(doc, std::move(id), std::move(name)), mInstance(instance), mTemplate(protocolService) {
    mNamePaths = instance.DiagClassTemplate().Id() + L"." + instance.Id() + L"." + Id();
}

VDiagInstance::VDiagInstance(const VEcuDoc& doc, VDiagClassTemplate& diagClass, std::wstring id, VName name,
                             bool activated, std::optional<unsigned int> staticValue)
    : VNamedElement(doc, std::move(id), std::move(name)), VContainer(diagClass, activated) {
    if (staticValue) {
        mStaticValue = std::make_unique<VStaticValue>(*staticValue);
    }
}

VService* VDiagInstance::AddService(std::wstring id, VName name, VProtocolService& protocolService) {
    id = NUtf16::Normalize(std::move(id));
    if (FindById(mServices, id)) {
        return nullptr;
    }
    mServices.push_back(std::make_unique<VService>(Doc(), *this, std::move(id), std::move(name), protocolService));
    return mServices.back().get();
}

// --- classes and variants ---------------------------------------------------

VDiagClassTemplate::VDiagClassTemplate(const VEcuDoc& doc, VVariant& variant, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)), mVariant(variant) {}

VDiagInstance* VDiagClassTemplate::AddInstance(std::wstring id, VName name, bool activated,
                                               std::optional<unsigned int> staticValue) {
    id = NUtf16::Normalize(std::move(id));
    VVariant& variant = mVariant;
    for (const VDiagInstance* pInstance : variant.mInstances) {
        if (pInstance->Id() == id) {
            return nullptr;
        }
    }

    // The walk order is by class, then by insertion: the new instance goes
    // after every instance of this class and of the classes before it.
    std::size_t classIndex = 0;
    while (classIndex < variant.mClasses.size() && variant.mClasses[classIndex].get() != this) {
        ++classIndex;
    }
    std::size_t position = 0;
    while (position < variant.mInstances.size()) {
        std::size_t otherIndex = 0;
        const VDiagClassTemplate* pOtherClass = &variant.mInstances[position]->DiagClassTemplate();
        while (variant.mClasses[otherIndex].get() != pOtherClass) {
            ++otherIndex;
        }
        if (otherIndex > classIndex) {
            break;
        }
        ++position;
    }

    auto instance = std::make_unique<VDiagInstance>(Doc(), *this, std::move(id), std::move(name), activated,
                                                    staticValue);
    VDiagInstance* pInstance = instance.get();
    // Reserve first so that nothing can fail once the instance is stored.
    variant.mInstances.reserve(variant.mInstances.size() + 1);
    variant.mInstanceStore.push_back(std::move(instance));
    variant.mInstances.insert(variant.mInstances.begin() + static_cast<std::ptrdiff_t>(position), pInstance);
    return pInstance;
}

VVariant::VVariant(VEcuDoc& doc, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)), mDoc(doc) {}

VEcuDoc& VVariant::EcuDoc() const {
    return mDoc;
}

VDiagClassTemplate* VVariant::AddDiagClass(std::wstring id, VName name) {
    id = NUtf16::Normalize(std::move(id));
    if (FindById(mClasses, id)) {
        return nullptr;
    }
    mClasses.push_back(std::make_unique<VDiagClassTemplate>(mDoc, *this, std::move(id), std::move(name)));
    return mClasses.back().get();
}

VService* VVariant::FindService(const std::wstring& namePaths) const {
    for (const VDiagInstance* pInstance : mInstances) {
        for (const auto& service : pInstance->Services()) {
            if (namePaths == service->GetNamePaths()) {
                return service.get();
            }
        }
    }
    return nullptr;
}

// --- the walk ---------------------------------------------------------------

void VInstanceTraverser::DescendVariant(VVariant& variant) {
    for (VDiagInstance* pInstance : variant.DiagInstances()) {
        DescendDiagInstance(*pInstance);
    }
}

void VInstanceTraverser::DescendDiagInstance(VDiagInstance& instance) {
    for (const auto& service : instance.Services()) {
        DescendService(*service);
    }
}

void VInstanceTraverser::DescendService(VService& /*service*/) {}

// --- the document -----------------------------------------------------------

void VEcuDoc::Accept(VEcuDocTraverser& traverser) {
    VInstanceTraverser& hooks = traverser;
    for (const auto& variant : mVariants) {
        hooks.DescendVariant(*variant);
    }
}

VStateGroup* VEcuDoc::AddStateGroup(std::wstring id, VName name) {
    id = NUtf16::Normalize(std::move(id));
    if (FindById(mStateGroups, id)) {
        return nullptr;
    }
    mStateGroups.push_back(std::make_unique<VStateGroup>(*this, std::move(id), std::move(name)));
    return mStateGroups.back().get();
}

VProtocolService* VEcuDoc::AddProtocolService(std::wstring id, std::vector<std::uint8_t> request) {
    id = NUtf16::Normalize(std::move(id));
    if (FindById(mProtocolServices, id)) {
        return nullptr;
    }
    mProtocolServices.push_back(std::make_unique<VProtocolService>(std::move(id), std::move(request)));
    return mProtocolServices.back().get();
}

VVariant* VEcuDoc::AddVariant(std::wstring id, VName name) {
    id = NUtf16::Normalize(std::move(id));
    if (FindById(mVariants, id)) {
        return nullptr;
    }
    mVariants.push_back(std::make_unique<VVariant>(*this, std::move(id), std::move(name)));
    return mVariants.back().get();
}

VStateGroup* VEcuDoc::FindStateGroup(const std::wstring& id) const {
    return FindById(mStateGroups, id);
}

VProtocolService* VEcuDoc::FindProtocolService(const std::wstring& id) const {
    return FindById(mProtocolServices, id);
}

VVariant* VEcuDoc::FindVariant(const std::wstring& id) const {
    return FindById(mVariants, id);
}

}  // namespace Kelmar

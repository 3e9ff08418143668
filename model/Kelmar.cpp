// The document, its variants with their diagnostic classes, instances and
// services, and the walk over them.
#include "model/Kelmar.h"
#include "model/Reserve.h"
#include "model/Utf16.h"

namespace Kelmar {

namespace {

// Stores a new object at the end of `items` and under its id in `index`, or
// leaves both as they were when the id is taken (or memory runs out). `item`
// stays with the caller until it is stored, so that a caller undoing its own
// steps after a failure can still read it.
template <class T>
T* AddById(std::vector<std::unique_ptr<T>>& items, VIdIndex<T>& index, std::unique_ptr<T>&& item) {
    // Room is made before the index is touched, so the push_back below cannot fail and leave an id
    // in the index whose object was never stored.
    ReserveOneMore(items);
    if (!index.Insert(*item)) {
        return nullptr;
    }
    items.push_back(std::move(item));
    return items.back().get();
}

}  // namespace

// --- services and instances -------------------------------------------------

VService::VService(const VEcuDoc& doc, VDiagInstance& instance, std::wstring id, VName name,
                   VProtocolService& protocolService)
    : VNamedElement(doc, std::move(id), std::move(name)), mInstance(instance), mTemplate(protocolService) {
    const std::wstring& classId = instance.DiagClassTemplate().Id();
    // The 2 counts the dots: ids "A", "B" and "C" give "A.B.C", 3 + 2 = 5 characters. Id() is read
    // instead of the parameter, which has already been moved into the base.
    mNamePaths.reserve(classId.size() + instance.Id().size() + Id().size() + 2);
    mNamePaths.append(classId).append(1, L'.').append(instance.Id()).append(1, L'.').append(Id());
}

VDiagInstance::VDiagInstance(const VEcuDoc& doc, VDiagClassTemplate& diagClass, std::wstring id, VName name,
                             bool activated, std::optional<unsigned int> staticValue)
    : VNamedElement(doc, std::move(id), std::move(name)), VContainer(diagClass, activated) {
    // The value sits behind a pointer so that a static value of 0 stays distinct from having none.
    if (staticValue) {
        mStaticValue = std::make_unique<VStaticValue>(*staticValue);
    }
}

VService* VDiagInstance::AddService(std::wstring id, VName name, VProtocolService& protocolService) {
    id = NUtf16::Normalize(std::move(id));
    // This check must come before the variant's index is changed: the result of AddById below is
    // not looked at, so a taken id has to be ruled out here.
    if (mServiceById.Find(id)) {
        return nullptr;
    }
    VVariant& variant = DiagClassTemplate().Variant();
    auto service = std::make_unique<VService>(Doc(), *this, std::move(id), std::move(name), protocolService);
    VService* pService = service.get();
    // False when another service already has the same path. Class "A.B" with instance "C" and
    // class "A" with instance "B.C" both give "A.B.C.D" for a service "D".
    const bool fresh = variant.mServiceByKey.Insert(*pService);
    try {
        AddById(mServices, mServiceById, std::move(service));
    } catch (...) {
        // Only an entry made by this call is taken back; otherwise the key belongs to an earlier
        // service. The path can still be read because AddById leaves the service with its caller
        // when it throws.
        if (fresh) {
            variant.mServiceByKey.Erase(pService->GetNamePaths());
        }
        throw;
    }
    // Set only once the service is stored, so a failed add does not push FindService onto its
    // slower walk.
    if (!fresh) {
        variant.mKeysCollide = true;
    }
    return pService;
}

// --- classes and variants ---------------------------------------------------

VDiagClassTemplate::VDiagClassTemplate(const VEcuDoc& doc, VVariant& variant, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)), mVariant(variant) {}

VDiagInstance* VDiagClassTemplate::AddInstance(std::wstring id, VName name, bool activated,
                                               std::optional<unsigned int> staticValue) {
    id = NUtf16::Normalize(std::move(id));
    VVariant& variant = mVariant;
    if (variant.mInstanceById.Find(id)) {
        return nullptr;
    }

    // The walk order is by class, then by insertion: the new instance goes
    // after every instance of this class and of the classes before it. When
    // classes fill in their order, that is the end.
    std::size_t position = variant.mInstances.size();
    // The list is sorted by class, so its last instance belongs to the highest class that has any.
    // Only when that class comes after this one does the new instance go further forward.
    if (!variant.mInstances.empty() && variant.mInstances.back()->DiagClassTemplate().mIndex > mIndex) {
        position = 0;
        // With 2, 1 and 3 instances in classes 0 to 2, a new one for class 1 goes to position 2 +
        // 1 = 3, just before the first of class 2.
        for (std::size_t i = 0; i <= mIndex; ++i) {
            position += variant.mClasses[i]->mInstanceCount;
        }
    }

    auto instance =
        std::make_unique<VDiagInstance>(Doc(), *this, std::move(id), std::move(name), activated, staticValue);
    VDiagInstance* pInstance = instance.get();
    // Reserve first so that nothing can fail once the instance is indexed.
    ReserveOneMore(variant.mInstances);
    // The store owns the instances in the order they were added, while mInstances holds plain
    // pointers in walk order.
    if (!AddById(variant.mInstanceStore, variant.mInstanceById, std::move(instance))) {
        return nullptr;
    }
    variant.mInstances.insert(variant.mInstances.begin() + static_cast<std::ptrdiff_t>(position), pInstance);
    // The positions computed above rely on this count matching the class's entries in mInstances,
    // so it changes only after the insertion.
    ++mInstanceCount;
    return pInstance;
}

VVariant::VVariant(VEcuDoc& doc, std::wstring id, VName name)
    : VNamedElement(doc, std::move(id), std::move(name)), mDoc(doc) {}

VEcuDoc& VVariant::EcuDoc() const {
    return mDoc;
}

VDiagClassTemplate* VVariant::AddDiagClass(std::wstring id, VName name) {
    id = NUtf16::Normalize(std::move(id));
    if (mClassById.Find(id)) {
        return nullptr;
    }
    auto diagClass = std::make_unique<VDiagClassTemplate>(mDoc, *this, std::move(id), std::move(name));
    // Classes are only ever appended, so the current size is the position this one will get.
    // AddInstance sorts by it.
    diagClass->mIndex = mClasses.size();
    return AddById(mClasses, mClassById, std::move(diagClass));
}

std::vector<VStateGroup*> VVariant::StateGroups() const {
    std::vector<VStateGroup*> groups;
    // Going through the document's list, not the unordered set, is what gives the result the
    // document's order.
    for (const auto& pGroup : mDoc.StateGroups()) {
        if (!mOwnGroups || mGroups.count(pGroup.get()) != 0) {
            groups.push_back(pGroup.get());
        }
    }
    return groups;
}

bool VVariant::SeesStateGroup(const VStateGroup& group) const {
    return !mOwnGroups || mGroups.count(&group) != 0;
}

void VVariant::SetStateGroups(const std::vector<VStateGroup*>& groups) {
    // The set is built aside, so running out of memory leaves the earlier restriction in place. An
    // empty list is a restriction too: with mOwnGroups set, the variant then sees no group.
    std::unordered_set<const VStateGroup*> seen(groups.begin(), groups.end());
    mGroups = std::move(seen);
    mOwnGroups = true;
}

VService* VVariant::FindService(std::wstring_view namePaths) const {
    if (!mKeysCollide) {
        return mServiceByKey.Find(namePaths);
    }
    // The index kept whichever colliding service was added first, which need not be the first in
    // walk order, so the paths are compared one by one.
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
    // A hook must not add instances to this variant during the walk, as that can invalidate the
    // iteration. An override that does not call this base version leaves out the variant's
    // instances.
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
    // The hooks are protected and VEcuDoc is a friend of VInstanceTraverser, so they are called
    // through that base; being virtual, they still reach the traverser's overrides.
    VInstanceTraverser& hooks = traverser;
    for (const auto& variant : mVariants) {
        hooks.DescendVariant(*variant);
    }
}

VStateGroup* VEcuDoc::AddStateGroup(std::wstring id, VName name) {
    id = NUtf16::Normalize(std::move(id));
    // Looking first avoids building a group for a taken id; AddById would refuse it as well.
    if (mStateGroupById.Find(id)) {
        return nullptr;
    }
    return AddById(mStateGroups, mStateGroupById, std::make_unique<VStateGroup>(*this, std::move(id), std::move(name)));
}

VProtocolService* VEcuDoc::AddProtocolService(std::wstring id, std::vector<std::uint8_t> request) {
    id = NUtf16::Normalize(std::move(id));
    if (mProtocolServiceById.Find(id)) {
        return nullptr;
    }
    return AddById(mProtocolServices, mProtocolServiceById,
                   std::make_unique<VProtocolService>(std::move(id), std::move(request)));
}

VVariant* VEcuDoc::AddVariant(std::wstring id, VName name) {
    id = NUtf16::Normalize(std::move(id));
    if (mVariantById.Find(id)) {
        return nullptr;
    }
    return AddById(mVariants, mVariantById, std::make_unique<VVariant>(*this, std::move(id), std::move(name)));
}

// The id goes to the index as passed, whereas AddStateGroup normalizes it before storing.
VStateGroup* VEcuDoc::FindStateGroup(std::wstring_view id) const {
    return mStateGroupById.Find(id);
}

VProtocolService* VEcuDoc::FindProtocolService(std::wstring_view id) const {
    return mProtocolServiceById.Find(id);
}

VVariant* VEcuDoc::FindVariant(std::wstring_view id) const {
    return mVariantById.Find(id);
}

}  // namespace Kelmar

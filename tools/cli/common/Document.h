// Loading a description file and choosing what of it to draw, by the ids
// given on the command line.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/EcuDocLoader.h"
#include "model/Kelmar.h"
#include "platform/Unicode.h"

namespace NDocument {

// The element of `all` (variants, state groups) whose id is `id`, compared
// exactly; null when none has it.
template <class T>
T* FindById(const std::vector<std::unique_ptr<T>>& all, const std::string& id) {
    const std::wstring wideId = NPlatform::WideFromUtf8(id);
    for (const auto& pElement : all) {
        if (pElement->Id() == wideId) {
            return pElement.get();
        }
    }
    return nullptr;
}

// The whole document; VUsageError with the loader's message for a bad file.
// The loader's warnings go to `err`, one line each, and, when given, into
// `pWarnings` as well.
std::unique_ptr<Kelmar::VEcuDoc> Load(const std::string& file, const Kelmar::VLoadLimits& limits, std::ostream& err,
                                      std::vector<std::string>* pWarnings = nullptr,
                                      const Kelmar::VLoadOptions& options = {});

// The variant with that id; for an empty id the document's only variant.
// VUsageError for an id no variant has, which lists the ids there are and
// names one that differs from it only in case.
Kelmar::VVariant& ChooseVariant(const Kelmar::VEcuDoc& doc, const std::string& id);

// The state group with that id; for an empty id the document's only one.
Kelmar::VStateGroup& ChooseStateGroup(const Kelmar::VEcuDoc& doc, const std::string& id);

// The same among the groups the variant sees: a group of the document the
// variant does not see is refused, naming the variant's groups.
Kelmar::VStateGroup& ChooseStateGroup(const Kelmar::VVariant& variant, const std::string& id);

// VUsageError naming `option` and the variant's groups unless the variant
// sees the group.
void RequireSeen(const Kelmar::VVariant& variant, const Kelmar::VStateGroup& group, const std::string& option);

// The language names are drawn in: the given id when the document has that
// language, the default language's id for 0.
unsigned int ChooseLanguage(const Kelmar::VEcuDoc& doc, unsigned int id);

// The service of the variant whose key (GetNamePaths text) is `key`.
Kelmar::VService& ChooseService(const Kelmar::VVariant& variant, const std::string& key);

}  // namespace NDocument

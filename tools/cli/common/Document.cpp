#include "tools/cli/common/Document.h"

#include "model/EcuDocLoader.h"
#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/options/LimitOptions.h"

namespace NDocument {
namespace {

// The only element of `all`, or the one whose id is `id`; `what` names the
// kind of element and `option` the option that picks one, for messages.
template <class T>
T& ChooseById(const std::vector<std::unique_ptr<T>>& all, const std::string& id, const std::string& what,
              const std::string& option) {
    if (id.empty()) {
        if (all.size() == 1) {
            return *all.front();
        }
        if (all.empty()) {
            throw VUsageError("the description has no " + what);
        }
        std::string ids;
        for (const auto& pElement : all) {
            ids += (ids.empty() ? "" : ", ") + NPlatform::Utf8FromWide(pElement->Id());
        }
        throw VUsageError("the description has several " + what + "s; choose one with " + option + " (" + ids + ")");
    }
    const std::wstring wideId = NPlatform::WideFromUtf8(id);
    for (const auto& pElement : all) {
        if (pElement->Id() == wideId) {
            return *pElement;
        }
    }
    throw VUsageError(option + ": no " + what + " '" + id + "' in the description");
}

// Where a limit refused the file, the option that raises it.
std::string LimitHint(Kelmar::VLoadLimit limit) {
    const std::string option = NLimitOptions::OptionFor(limit);
    return option.empty() ? "" : " (" + option + " raises it)";
}

}  // namespace

std::unique_ptr<Kelmar::VEcuDoc> Load(const std::string& file, const Kelmar::VLoadLimits& limits, std::ostream& err,
                                      std::vector<std::string>* pWarnings, const Kelmar::VLoadOptions& options) {
    Kelmar::VLoadResult result =
        Kelmar::LoadEcuDocFile(NPlatform::PathFromWide(NPlatform::WideFromUtf8(file)), limits, options);
    if (result.doc == nullptr) {
        throw VUsageError(result.error.empty() ? file + ": cannot be read"
                                               : result.error + LimitHint(result.refusedBy));
    }
    for (const std::string& warning : result.warnings) {
        err << warning << '\n';
    }
    err.flush();
    if (pWarnings != nullptr) {
        *pWarnings = result.warnings;
    }
    return std::move(result.doc);
}

Kelmar::VVariant& ChooseVariant(const Kelmar::VEcuDoc& doc, const std::string& id) {
    return ChooseById(doc.Variants(), id, "variant", "--variant");
}

Kelmar::VStateGroup& ChooseStateGroup(const Kelmar::VEcuDoc& doc, const std::string& id) {
    return ChooseById(doc.StateGroups(), id, "state group", "--state-group");
}

Kelmar::VStateGroup& ChooseStateGroup(const Kelmar::VVariant& variant, const std::string& id) {
    const std::vector<Kelmar::VStateGroup*> seen = variant.StateGroups();
    std::string ids;
    for (const Kelmar::VStateGroup* pGroup : seen) {
        ids += (ids.empty() ? "" : ", ") + NPlatform::Utf8FromWide(pGroup->Id());
    }
    const std::string variantId = NPlatform::Utf8FromWide(variant.Id());
    if (id.empty()) {
        if (seen.size() == 1) {
            return *seen.front();
        }
        if (seen.empty()) {
            throw VUsageError("variant '" + variantId + "' sees no state group");
        }
        throw VUsageError("variant '" + variantId + "' sees several state groups; choose one with --state-group (" +
                          ids + ")");
    }
    Kelmar::VStateGroup& group = ChooseStateGroup(variant.EcuDoc(), id);
    if (!variant.SeesStateGroup(group)) {
        throw VUsageError("--state-group: variant '" + variantId + "' does not see state group '" + id + "'" +
                          (ids.empty() ? std::string("; it sees none") : "; its state groups are " + ids));
    }
    return group;
}

unsigned int ChooseLanguage(const Kelmar::VEcuDoc& doc, unsigned int id) {
    if (id == 0) {
        return doc.Languages().GetDefault().Id();
    }
    for (const auto& pLanguage : doc.Languages().All()) {
        if (pLanguage->Id() == id) {
            return id;
        }
    }
    throw VUsageError("--language: no language " + std::to_string(id) + " in the description");
}

Kelmar::VService& ChooseService(const Kelmar::VVariant& variant, const std::string& key) {
    Kelmar::VService* pService = variant.FindService(NPlatform::WideFromUtf8(key));
    if (pService == nullptr) {
        throw VUsageError("--highlight: no service '" + key + "' in variant '" + NPlatform::Utf8FromWide(variant.Id()) +
                          "'");
    }
    return *pService;
}

}  // namespace NDocument

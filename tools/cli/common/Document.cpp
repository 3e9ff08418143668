#include "tools/cli/common/Document.h"

#include <algorithm>

#include "model/EcuDocLoader.h"
#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "tools/cli/common/UsageError.h"
#include "tools/cli/options/LimitOptions.h"

namespace NDocument {
namespace {

// A UTF-16 unit in lower case, for the letters of the Latin-1, Greek and
// Cyrillic alphabets (the ids of descriptions are written in these); other
// units as they are.
wchar_t Lower(wchar_t unit) {
    const bool upper = (unit >= L'A' && unit <= L'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7) ||
                       (unit >= 0x391 && unit <= 0x3AB && unit != 0x3A2) || (unit >= 0x410 && unit <= 0x42F);
    if (upper) {
        return static_cast<wchar_t>(unit + 0x20);
    }
    if (unit >= 0x400 && unit <= 0x40F) {
        return static_cast<wchar_t>(unit + 0x50);
    }
    return unit;
}

// Whether two ids are the same but for the case of their letters.
bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return Lower(x) == Lower(y); });
}

// The only element of `all`, or the one whose id is `id`; `what` names the
// kind of element and `option` the option that picks one, for messages.
template <class T>
T& ChooseById(const std::vector<std::unique_ptr<T>>& all, const std::string& id, const std::string& what,
              const std::string& option) {
    if (all.empty()) {
        throw VUsageError(id.empty() ? "the description has no " + what
                                     : option + ": no " + what + " '" + id + "': the description has no " + what);
    }
    if (id.empty() && all.size() == 1) {
        return *all.front();
    }
    if (!id.empty()) {
        if (T* pFound = FindById(all, id)) {
            return *pFound;
        }
    }
    const std::wstring wideId = NPlatform::WideFromUtf8(id);
    std::string ids;
    std::string sameButCase;
    for (const auto& pElement : all) {
        const std::string elementId = NPlatform::Utf8FromWide(pElement->Id());
        ids += (ids.empty() ? "" : ", ") + elementId;
        if (sameButCase.empty() && !id.empty() && EqualIgnoringCase(pElement->Id(), wideId)) {
            sameButCase = elementId;
        }
    }
    if (id.empty()) {
        throw VUsageError("the description has several " + what + "s; choose one with " + option + " (" + ids + ")");
    }
    std::string message = option + ": no " + what + " '" + id + "' in the description";
    if (!sameButCase.empty()) {
        message += "; '" + sameButCase + "' differs only in case";
    }
    throw VUsageError(message + " (" + what + "s: " + ids + ")");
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

void RequireSeen(const Kelmar::VVariant& variant, const Kelmar::VStateGroup& group, const std::string& option) {
    if (variant.SeesStateGroup(group)) {
        return;
    }
    std::string seen;
    for (const Kelmar::VStateGroup* pSeen : variant.StateGroups()) {
        seen += (seen.empty() ? "" : ", ") + NPlatform::Utf8FromWide(pSeen->Id());
    }
    throw VUsageError(option + ": variant '" + NPlatform::Utf8FromWide(variant.Id()) + "' does not see state group '" +
                      NPlatform::Utf8FromWide(group.Id()) + "'; its groups are " +
                      (seen.empty() ? std::string("none") : seen));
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

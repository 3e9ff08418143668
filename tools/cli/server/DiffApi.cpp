/*
 * Compares two documents once, in the constructor, and keeps the outcome as finished JSON texts in
 * maps keyed by variant, state group and language. Answer then only checks the ids asked for,
 * looks the texts up and joins them. It changes no member, so requests share the object without a
 * lock. A chart's changes come from three places: the group's own, the variant's own, and the
 * variant's within that group.
 */
#include "tools/cli/server/DiffApi.h"

#include <nlohmann/json.hpp>

#include "platform/Unicode.h"
#include "tools/cli/review/ChartMarks.h"
#include "tools/cli/review/DescriptionDiff.h"
#include "tools/cli/review/DiffOutput.h"
#include "tools/cli/server/RequestError.h"

namespace {

using VJson = nlohmann::ordered_json;

std::string Utf8(std::wstring_view text) {
    return NPlatform::Utf8FromWide(std::wstring(text));
}

VJson MarksJson(const NChartMarks::VMarks& marks) {
    VJson edges = VJson::array();
    for (const NChartMarks::VEdge& edge : marks.mEdges) {
        edges.push_back({{"from", edge.mFrom}, {"to", edge.mTo}, {"label", edge.mLabel}});
    }
    return {{"states", marks.mStates}, {"edges", std::move(edges)}};
}

}  // namespace

VDiffApi::VDiffApi(std::unique_ptr<Kelmar::VEcuDoc> pOldDoc, const Kelmar::VEcuDoc& newDoc, std::string oldFile,
                   std::string newFile)
    : mpOldDoc(std::move(pOldDoc)), mOldFile(std::move(oldFile)), mNewFile(std::move(newFile)) {
    const std::vector<NDescriptionDiff::VDiffEntry> entries = NDescriptionDiff::Compare(*mpOldDoc, newDoc, {});
    mSummary = NDiffOutput::Summary(entries);
    std::map<std::string, std::unordered_map<std::string, std::string>> renamed;
    for (const NDescriptionDiff::VDiffEntry& entry : entries) {
        const std::string json = NDiffOutput::EntryJson(entry).dump();
        // An entry without a variant belongs to the group whichever variant is shown. One with a
        // variant but no group lands under {variant, ""}, which Answer looks up separately.
        if (entry.mVariant.empty()) {
            mGroupChanges[entry.mStateGroup].push_back(json);
        } else {
            mChanges[{entry.mVariant, entry.mStateGroup}].push_back(json);
        }
        // Old service name to new one, per variant. The map must be complete before the loop over
        // the variants, which passes it to the chart comparison.
        if (entry.mKind == "service-renamed") {
            renamed[entry.mVariant][entry.mOldService] = entry.mService;
        }
    }
    mDefaultLanguage = newDoc.Languages().GetDefault().Id();
    std::vector<unsigned int> languages;
    for (const auto& pLanguage : newDoc.Languages().All()) {
        languages.push_back(pLanguage->Id());
    }
    // At least one pass is needed: with no language listed, the loops below would make no marks at
    // all.
    if (languages.empty()) {
        languages.push_back(mDefaultLanguage);
    }
    for (const auto& pVariant : newDoc.Variants()) {
        const std::string variantId = Utf8(pVariant->Id());
        const Kelmar::VVariant* pOldVariant = mpOldDoc->FindVariant(pVariant->Id());
        for (const auto& pGroup : newDoc.StateGroups()) {
            const std::string groupId = Utf8(pGroup->Id());
            // Each group of NEW is listed under each variant, without asking whether the variant
            // sees it.
            mGroupsOfVariant[variantId].push_back(groupId);
            const Kelmar::VStateGroup* pOldGroup = mpOldDoc->FindStateGroup(pGroup->Id());
            for (const unsigned int language : languages) {
                const NChartMarks::VChartMarks marks =
                    NChartMarks::Compare({pOldVariant, pOldGroup, language}, {pVariant.get(), pGroup.get(), language},
                                         renamed[variantId]);
                // Only charts with something to mark get a text; Answer fills in empty marks for
                // the others.
                if (!marks.mAdded.Empty() || !marks.mRemoved.Empty()) {
                    mMarks[{variantId, groupId, language}] =
                        VJson{{"added", MarksJson(marks.mAdded)}, {"removed", MarksJson(marks.mRemoved)}}.dump();
                }
            }
        }
    }
}

VDiffApi::~VDiffApi() = default;

std::string VDiffApi::Answer(const VQueryParams& params) const {
    const VQuery query(params, {"variant", "group", "language"});
    const std::string variant = query.Required("variant");
    const std::string group = query.Required("group");
    const auto groups = mGroupsOfVariant.find(variant);
    if (groups == mGroupsOfVariant.end()) {
        throw VRequestError(NHttpStatus::NotFound, "variant", "variant: no variant '" + variant + "'");
    }
    if (std::find(groups->second.begin(), groups->second.end(), group) == groups->second.end()) {
        throw VRequestError(NHttpStatus::NotFound, "group", "group: no state group '" + group + "'");
    }
    // A language NEW does not have is not refused here: it finds no marks below and gets the empty
    // ones.
    unsigned int language = query.Unsigned("language", 0);
    language = language == 0 ? mDefaultLanguage : language;

    // The entries are JSON texts already; the answer is put together as text.
    std::string changes = "[";
    const auto append = [&](const std::vector<std::string>* pTexts) {
        if (pTexts == nullptr) {
            return;
        }
        for (const std::string& text : *pTexts) {
            // The text starts as "[", so a size above 1 means an entry is already there and a
            // comma is due, also across the three calls.
            changes += (changes.size() > 1 ? "," : "") + text;
        }
    };
    const auto groupOwn = mGroupChanges.find(group);
    append(groupOwn == mGroupChanges.end() ? nullptr : &groupOwn->second);
    const auto variantOwn = mChanges.find({variant, ""});
    append(variantOwn == mChanges.end() ? nullptr : &variantOwn->second);
    const auto inGroup = mChanges.find({variant, group});
    append(inGroup == mChanges.end() ? nullptr : &inGroup->second);
    changes += "]";

    const auto marks = mMarks.find({variant, group, language});
    const std::string noMarks = R"({"added":{"states":[],"edges":[]},"removed":{"states":[],"edges":[]}})";
    const std::string marksText = marks == mMarks.end() ? noMarks : marks->second;
    VJson head = {{"comparing", true}, {"old", mOldFile}, {"new", mNewFile}, {"summary", mSummary}};
    std::string answer = head.dump();
    // Joins two JSON objects as text: the head loses its closing brace here and the marks their
    // opening one below. {"comparing":true} and {"added":{}} would become
    // {"comparing":true,"changes":[],"added":{}}.
    answer.pop_back();
    return answer + ",\"changes\":" + changes + "," + marksText.substr(1);
}

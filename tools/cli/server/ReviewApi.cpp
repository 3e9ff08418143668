/*
 * Answers three JSON requests about one loaded description. The constructor runs the checks once
 * and files their JSON texts and a summary under each pair of variant and group, so Check only
 * looks them up. Matrix and Path compute their answer on each call, holding the mutex while they
 * walk the model. All three read their parameters through VQuery, refuse unknown ids with
 * VRequestError and wrap the result with a canonical "configuration" text.
 */
#include "tools/cli/server/ReviewApi.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "tools/cli/common/WebText.h"
#include "tools/cli/review/CheckOutput.h"
#include "tools/cli/review/CheckRules.h"
#include "tools/cli/review/JsonLines.h"
#include "tools/cli/review/Matrix.h"
#include "tools/cli/review/PathSearch.h"
#include "tools/cli/server/RequestError.h"

namespace {

using VJson = nlohmann::ordered_json;

// The model's ids are wide text; the map keys made from them must be UTF-8 to match the ids that
// arrive in a query.
std::string Utf8(std::wstring_view text) {
    return NPlatform::Utf8FromWide(std::wstring(text));
}

// The answer's head with "configuration", and the rest as JSON text.
std::string Answer(const std::string& configuration, const std::string& rest) {
    // The configuration is quoted and escaped here, but `rest` goes in as it is, so callers must
    // pass complete members without the outer braces.
    return "{\"configuration\":" + VJson(configuration).dump() + "," + rest + "}";
}

}  // namespace

VReviewApi::VReviewApi(std::unique_ptr<Kelmar::VEcuDoc> pDoc, const std::string& file) : mpDoc(std::move(pDoc)) {
    VCheckConfig config;
    config.mPerVariant = true;
    std::vector<VFinding> findings = NCheckRules::Check(*mpDoc, nullptr, nullptr, config);
    // Only a JSON source has its findings' paths resolved to line numbers; for other formats
    // mPointerLine stays as the check left it.
    if (mpDoc->Sources() != nullptr && mpDoc->Sources()->Format() == Kelmar::VSourceMap::VFormat::Json) {
        std::ifstream in(NPlatform::PathFromWide(NPlatform::WideFromUtf8(file)), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // These are views, so the findings must not be added to, removed or reordered until the
        // lines are back. Entry i of `pointers` and of `lines` belongs to finding i.
        std::vector<std::string_view> pointers;
        for (const VFinding& finding : findings) {
            pointers.push_back(finding.mLocation.mPath);
        }
        const std::vector<std::size_t> lines = NJsonLines::LinesOfPointers(text.str(), pointers);
        for (std::size_t i = 0; i < findings.size(); ++i) {
            findings[i].mPointerLine = lines[i];
        }
    }
    // Each chart's findings: those of its variant and group, those of its
    // group that concern no one variant, and the file's own.
    std::map<std::pair<std::string, std::string>, std::vector<VFinding>> byChart;
    for (const auto& pVariant : mpDoc->Variants()) {
        const std::string variant = Utf8(pVariant->Id());
        for (const Kelmar::VStateGroup* pGroup : pVariant->StateGroups()) {
            const std::string group = Utf8(pGroup->Id());
            for (const VFinding& finding : findings) {
                // A finding without a group is repeated in each chart of the variants it concerns:
                // with three groups in such a variant, it is listed three times.
                if ((finding.mStateGroup == group || finding.mStateGroup.empty()) &&
                    NCheckRules::Concerns(finding, variant)) {
                    mFindings[{variant, group}].push_back(NCheckOutput::FindingJson(finding, file));
                    byChart[{variant, group}].push_back(finding);
                }
            }
            // Written even for a chart without findings, where byChart yields an empty list. Check
            // relies on this: a key in mSummaries means that the chart exists, while mFindings has
            // no entry for a chart with nothing to report.
            mSummaries[{variant, group}] = NCheckOutput::Summary(byChart[{variant, group}]);
        }
    }
}

VReviewApi::~VReviewApi() = default;

// The reference points into mpDoc and stays valid as long as this object keeps the description.
const Kelmar::VVariant& VReviewApi::Variant(const std::string& id) const {
    const Kelmar::VVariant* pVariant = mpDoc->FindVariant(NPlatform::WideFromUtf8(id));
    if (pVariant == nullptr) {
        throw VRequestError(NHttpStatus::NotFound, "variant", "variant: no variant '" + id + "'");
    }
    return *pVariant;
}

// Zero, which callers also pass for an absent parameter, selects the description's default
// language. The id returned is the resolved one, so the configuration text names the actual
// language.
unsigned int VReviewApi::Language(unsigned int asked) const {
    if (asked == 0) {
        return mpDoc->Languages().GetDefault().Id();
    }
    if (mpDoc->Languages().Find(asked) == nullptr) {
        throw VRequestError(NHttpStatus::NotFound, "language", "language: no language " + std::to_string(asked));
    }
    return asked;
}

std::string VReviewApi::Check(const VQueryParams& params) const {
    const VQuery query(params, {"variant", "group"});
    const std::string variant = query.Required("variant");
    const std::string group = query.Required("group");
    // Called only for its refusal: an unknown variant is then reported as such and not as a
    // missing group.
    Variant(variant);
    const auto found = mSummaries.find({variant, group});
    if (found == mSummaries.end()) {
        throw VRequestError(NHttpStatus::NotFound, "group",
                            "group: variant '" + variant + "' has no state group '" + group + "'");
    }
    std::string list = "[";
    if (const auto texts = mFindings.find({variant, group}); texts != mFindings.end()) {
        for (const std::string& text : texts->second) {
            // A size above 1 means something follows the opening bracket, so the first text gets
            // no comma: "[a", then "[a,b".
            list += (list.size() > 1 ? "," : "") + text;
        }
    }
    list += "]";
    const std::string configuration =
        "variant=" + NWebText::UrlQueryValue(variant) + "&group=" + NWebText::UrlQueryValue(group);
    return Answer(configuration, "\"summary\":" + VJson(found->second).dump() + ",\"findings\":" + list);
}

std::string VReviewApi::Matrix(const VQueryParams& params) const {
    const VQuery query(params, {"variant", "language"});
    const std::string variantId = query.Required("variant");
    const Kelmar::VVariant& variant = Variant(variantId);
    const unsigned int language = Language(query.Unsigned("language", 0));
    std::vector<const Kelmar::VStateGroup*> groups;
    for (const Kelmar::VStateGroup* pGroup : variant.StateGroups()) {
        groups.push_back(pGroup);
    }
    std::ostringstream text;
    VMatrixOptions options;
    options.mFormat = VMatrixOptions::VFormat::Json;
    {
        // Covers only the work on the model; the text is trimmed and wrapped after the lock is
        // released.
        const std::lock_guard<std::mutex> lock(mMutex);
        NMatrix::Write(NMatrix::Build(variant, groups, language), options, text);
    }
    std::string matrix = std::move(text).str();
    // The matrix becomes a member's value inside a larger object, so newlines at its end are
    // dropped first.
    while (!matrix.empty() && matrix.back() == '\n') {
        matrix.pop_back();
    }
    const std::string configuration =
        "variant=" + NWebText::UrlQueryValue(variantId) + "&language=" + std::to_string(language);
    return Answer(configuration, "\"matrix\":" + matrix);
}

std::string VReviewApi::Path(const VQueryParams& params) const {
    const VQuery query(params, {"variant", "to", "from", "language"});
    const std::string variantId = query.Required("variant");
    const Kelmar::VVariant& variant = Variant(variantId);
    const unsigned int language = Language(query.Unsigned("language", 0));
    std::string error;
    const NPathSearch::VCombination to = NPathSearch::Parse(variant, query.Required("to"), error);
    if (!error.empty()) {
        throw VRequestError(NHttpStatus::BadRequest, "to", "to: " + error);
    }
    // An absent "from" and an empty one are treated alike: the search gets a default-constructed
    // combination.
    const std::string fromText = query.Optional("from").value_or("");
    NPathSearch::VCombination from;
    if (!fromText.empty()) {
        // `error` can be reused because a failed "to" has already thrown, so it is still empty
        // here.
        from = NPathSearch::Parse(variant, fromText, error);
        if (!error.empty()) {
            throw VRequestError(NHttpStatus::BadRequest, "from", "from: " + error);
        }
    }
    std::string path;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        path = NPathSearch::Json(variant, to, NPathSearch::Search(variant, to, from), language, -1);
    }
    // "to" is written back from its parsed form, "from" as it was received.
    const std::string configuration =
        "variant=" + NWebText::UrlQueryValue(variantId) + "&to=" + NWebText::UrlQueryValue(NPathSearch::Text(to)) +
        "&from=" + NWebText::UrlQueryValue(fromText) + "&language=" + std::to_string(language);
    return Answer(configuration, "\"path\":" + path);
}

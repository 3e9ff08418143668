/*
 * Answers the page's questions about one loaded description: an outline as JSON, a PNG of one
 * configuration, and the state under a pixel of that PNG. The constructor writes the outline once
 * per language, and those texts also serve later as the list of known languages. Image and At both
 * pass their parameters through Resolve, which finds the model's objects or throws VRequestError,
 * and then through Drawn, which finds or makes the cached visualizer and renders if it has no
 * image yet. Drawn takes no lock itself: its callers hold mMutex across the call and for as long
 * as they use the returned entry.
 */
#include "tools/cli/serve/Explorer.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/Platform.h"
#include "tools/cli/serve/RequestError.h"

using VJson = nlohmann::ordered_json;

namespace {

const std::set<std::string> kDescriptionParams{"language"};
const std::set<std::string> kImageParams{"variant", "group", "language", "qualified", "colors", "highlight"};
// The image's names plus the pixel: At resolves the same configuration as Image before it reads x
// and y, so a parameter added to Resolve concerns both sets.
const std::set<std::string> kAtParams{"variant", "group", "language", "qualified", "colors", "highlight", "x", "y"};

std::string Utf8(const std::wstring& text) { return NPlatform::Utf8FromWide(text); }

// Request text can be anything; JSON output replaces what is not UTF-8.
std::string Dump(const VJson& json) { return json.dump(-1, ' ', false, VJson::error_handler_t::replace); }

// Builds the refusal and leaves the throwing to the caller. With "group", "state group" and "X"
// the message reads: group: no state group 'X' in the description.
VRequestError NotFound(const std::string& parameter, const std::string& what, const std::string& value) {
    return VRequestError(NHttpStatus::NotFound, parameter,
                         parameter + ": no " + what + " '" + value + "' in the description");
}

// Scans in order and returns the first element with that id, still owned by the vector. An id that
// matches nothing, the empty one included, ends in a 404 naming the parameter, so callers need no
// null check.
template <class T>
T& FindById(const std::vector<std::unique_ptr<T>>& all, const std::string& id, const std::string& parameter,
            const std::string& what) {
    const std::wstring wideId = NPlatform::WideFromUtf8(id);
    for (const auto& pElement : all) {
        if (pElement->Id() == wideId) {
            return *pElement;
        }
    }
    throw NotFound(parameter, what, id);
}

// A file that is missing or cannot be opened gives an empty string, which Drawn reports as no
// image written.
std::string ReadAndRemove(const std::filesystem::path& file) {
    std::string bytes;
    {
        // The inner block closes the stream before the removal, since some platforms refuse to
        // delete an open file.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return bytes;
}

}  // namespace

// One drawing as a request describes it. The pointers are borrowed from the explorer's document;
// Resolve sets variant and group before anyone reads them, and Key dereferences both unchecked. A
// null highlight means no service is highlighted.
struct VExplorer::VConfiguration {
    Kelmar::VVariant* mpVariant = nullptr;
    Kelmar::VStateGroup* mpGroup = nullptr;
    unsigned int mLanguage = 0;  // a language of the document, never 0
    bool mQualified = false;
    bool mColors = false;
    Kelmar::VService* mpHighlight = nullptr;

    // Identifies the cache entry, so every field that changes the drawing has to be part of it;
    // one left out would let two configurations share an image.
    std::string Key() const {
        // Ids hold no NUL, so it separates them unambiguously.
        std::string key = Utf8(mpVariant->Id());
        key += '\0';
        key += Utf8(mpGroup->Id());
        key += '\0';
        // The flags take one character each in a fixed order, so the number's end is clear:
        // language 7, qualified, without colors gives "7q-".
        key += std::to_string(mLanguage) + (mQualified ? "q" : "-") + (mColors ? "c" : "-");
        key += '\0';
        if (mpHighlight != nullptr) {
            key += Utf8(mpHighlight->GetNamePaths());
        }
        return key;
    }
};

// A cached configuration. The visualizer stays with the image because At asks it which state lies
// under a pixel of that same drawing.
struct VExplorer::VEntry {
    std::string mKey;
    std::unique_ptr<VLumivar> mpVisualizer;
    std::shared_ptr<const std::string> mpImage;  // null until a rendering wrote one
};

// Makes the outlines up front. The map is not changed afterwards, which is why Description and
// Resolve can read it without taking mMutex.
VExplorer::VExplorer(std::unique_ptr<Kelmar::VEcuDoc> pDoc, VRenderSettings settings)
    : mpDoc(std::move(pDoc)), mSettings(std::move(settings)) {
    const Kelmar::VLanguageSet& languages = mpDoc->Languages();
    // The default language goes first so that it has an outline even if the list of all languages
    // lacks it. If the list has it too, the later emplace finds the key present and changes
    // nothing.
    std::vector<unsigned int> ids{languages.GetDefault().Id()};
    for (const auto& pLanguage : languages.All()) {
        ids.push_back(pLanguage->Id());
    }
    for (const unsigned int language : ids) {
        VJson json;
        json["language"] = language;
        json["defaultLanguage"] = languages.GetDefault().Id();
        json["languages"] = VJson::array();
        for (const auto& pLanguage : languages.All()) {
            json["languages"].push_back({{"id", pLanguage->Id()}, {"name", Utf8(pLanguage->Name())}});
        }
        json["stateGroups"] = VJson::array();
        for (const auto& pGroup : mpDoc->StateGroups()) {
            VJson states = VJson::array();
            for (auto it = pGroup->States().Begin(); it != pGroup->States().End(); ++it) {
                states.push_back({{"id", Utf8(it->Id())}, {"name", Utf8(it->GetName(language))}});
            }
            json["stateGroups"].push_back(
                {{"id", Utf8(pGroup->Id())}, {"name", Utf8(pGroup->GetName(language))}, {"states", states}});
        }
        json["variants"] = VJson::array();
        for (const auto& pVariant : mpDoc->Variants()) {
            VJson services = VJson::array();
            // Services of instances that are not activated are listed as well, marked by the flag;
            // At leaves those out of its edges.
            for (Kelmar::VDiagInstance* pInstance : pVariant->DiagInstances()) {
                for (const auto& pService : pInstance->Services()) {
                    services.push_back({{"key", Utf8(pService->GetNamePaths())},
                                        {"name", Utf8(pService->GetName(language))},
                                        {"instance", Utf8(pInstance->GetName(language))},
                                        {"activated", pInstance->IsActivated()}});
                }
            }
            json["variants"].push_back(
                {{"id", Utf8(pVariant->Id())}, {"name", Utf8(pVariant->GetName(language))}, {"services", services}});
        }
        mDescriptions.emplace(language, Dump(json));
    }
}

// Defined here, where VEntry is complete, because destroying the list of entries needs the full
// type.
VExplorer::~VExplorer() = default;

std::string VExplorer::Description(const VQueryParams& params) const {
    const VQuery query(params, kDescriptionParams);
    const unsigned int language = query.Unsigned("language", 0);
    // 0 stands for the document's default language, here and in Resolve.
    const auto it = mDescriptions.find(language == 0 ? mpDoc->Languages().GetDefault().Id() : language);
    if (it == mDescriptions.end()) {
        throw NotFound("language", "language", std::to_string(language));
    }
    return it->second;
}

// Runs before the callers lock mMutex, so a request with an unknown id is refused without waiting
// for a rendering under way.
VExplorer::VConfiguration VExplorer::Resolve(const VQuery& query) const {
    VConfiguration configuration;
    configuration.mpVariant = &FindById(mpDoc->Variants(), query.Required("variant"), "variant", "variant");
    configuration.mpGroup = &FindById(mpDoc->StateGroups(), query.Required("group"), "group", "state group");
    const unsigned int language = query.Unsigned("language", 0);
    configuration.mLanguage = language == 0 ? mpDoc->Languages().GetDefault().Id() : language;
    if (mDescriptions.count(configuration.mLanguage) == 0) {
        throw NotFound("language", "language", std::to_string(language));
    }
    configuration.mQualified = query.Flag("qualified");
    configuration.mColors = query.Flag("colors");
    const std::string highlight = query.Optional("highlight").value_or("");
    // An empty highlight counts as none. A name is looked up in the chosen variant only, so a
    // service of another variant gives a 404.
    if (!highlight.empty()) {
        configuration.mpHighlight = configuration.mpVariant->FindService(NPlatform::WideFromUtf8(highlight));
        if (configuration.mpHighlight == nullptr) {
            throw VRequestError(
                NHttpStatus::NotFound, "highlight",
                "highlight: no service '" + highlight + "' in variant '" + Utf8(configuration.mpVariant->Id()) + "'");
        }
    }
    return configuration;
}

// Returns the configuration's entry with its image present, or throws. The entry is at the front
// of the list, and the reference holds only until a later call evicts it, so it must not be used
// once the lock is released.
VExplorer::VEntry& VExplorer::Drawn(const VConfiguration& configuration) {
    const std::string key = configuration.Key();
    auto it = mEntries.begin();
    while (it != mEntries.end() && it->mKey != key) {
        ++it;
    }
    if (it != mEntries.end()) {
        // Moves the node to the front without copying it, so the list stays ordered by last use
        // and the back is the entry to drop.
        mEntries.splice(mEntries.begin(), mEntries, it);
    } else {
        VEntry entry;
        entry.mKey = key;
        entry.mpVisualizer.reset(CreateLumivar(NPlatform::WideFromUtf8(mSettings.mLayoutTool).c_str(),
                                               *configuration.mpVariant, *configuration.mpGroup));
        // Checked before the entry joins the list, so no cached entry lacks a visualizer.
        if (entry.mpVisualizer == nullptr) {
            throw VRequestError(NHttpStatus::InternalError, "", "the visualizer could not be created");
        }
        entry.mpVisualizer->SetServiceColoring(configuration.mColors);
        mEntries.push_front(std::move(entry));
        // With CacheSize 32, the 33rd configuration pushes out the one unused for longest. The new
        // entry is at the front and cannot be the one dropped.
        if (mEntries.size() > CacheSize) {
            mEntries.pop_back();
        }
    }
    VEntry& entry = mEntries.front();
    // Still null for a new entry or one whose last rendering failed; both go on to render.
    if (entry.mpImage != nullptr) {
        return entry;
    }

    Kelmar::VStateManager* pManager = nullptr;
    if (configuration.mpHighlight != nullptr) {
        pManager = &configuration.mpHighlight->Transitions().StateManager(*configuration.mpGroup);
    }
    // All configurations write to this one name, which works because mMutex admits one rendering
    // at a time. Removing the file first keeps a leftover image from passing as the result of this
    // rendering.
    const std::filesystem::path image = mSettings.mImageDir / "image.png";
    std::error_code ignored;
    std::filesystem::remove(image, ignored);
    ++mRenderCount;
    // Taken right before Render, so only failures reported from here on count: 3 before and 4
    // after refuses the image, 3 and 3 accepts it.
    const unsigned long failuresBefore = mSettings.mFailureCount ? mSettings.mFailureCount() : 0;
    const bool prepared =
        entry.mpVisualizer->Render(NPlatform::WideFromUtf8(image.string()).c_str(), L"png", mSettings.mDpi,
                                   NPlatform::WideFromUtf8(mSettings.mFont).c_str(), configuration.mLanguage,
                                   configuration.mQualified, pManager, configuration.mpHighlight);
    // Read and removed ahead of the checks, so a refused rendering leaves no file behind either.
    std::string bytes = ReadAndRemove(image);
    if (!prepared) {
        throw VRequestError(NHttpStatus::InternalError, "",
                            "the drawing could not be prepared (is the temporary directory writable?)");
    }
    if (mSettings.mFailureCount && mSettings.mFailureCount() != failuresBefore) {
        throw VRequestError(NHttpStatus::InternalError, "",
                            "a command of the rendering failed; see the server's standard error");
    }
    if (bytes.empty()) {
        throw VRequestError(NHttpStatus::InternalError, "", "the layout tool wrote no image");
    }
    // Stored only after all checks have passed. A failure above leaves the entry cached without an
    // image, and the next request for it renders again with the same visualizer.
    entry.mpImage = std::make_shared<const std::string>(std::move(bytes));
    return entry;
}

// The shared pointer keeps the bytes alive after the lock is released, even if another request
// evicts the entry meanwhile.
std::shared_ptr<const std::string> VExplorer::Image(const VQueryParams& params) {
    const VQuery query(params, kImageParams);
    const VConfiguration configuration = Resolve(query);
    const std::lock_guard<std::mutex> lock(mMutex);
    return Drawn(configuration).mpImage;
}

// Renders first if the configuration has no image, so a hit test works without an earlier image
// request but can take as long as one and fail in the same ways.
std::string VExplorer::At(const VQueryParams& params) {
    const VQuery query(params, kAtParams);
    const VConfiguration configuration = Resolve(query);
    const int x = query.Integer("x", -MaxPixel, MaxPixel);
    const int y = query.Integer("y", -MaxPixel, MaxPixel);

    const std::lock_guard<std::mutex> lock(mMutex);
    Kelmar::VState* pState = Drawn(configuration).mpVisualizer->GetStateAt(x, y);
    VJson answer;
    answer["state"] = nullptr;
    answer["leaving"] = VJson::array();
    answer["entering"] = VJson::array();
    answer["mayRun"] = nullptr;
    // No state at that pixel is a normal answer: state and mayRun are null and both lists are
    // empty.
    if (pState == nullptr) {
        return Dump(answer);
    }
    answer["state"] = {{"id", Utf8(pState->Id())}, {"name", Utf8(pState->GetName(configuration.mLanguage))}};
    // The edges the drawing shows: services of activated instances, one per
    // state the service leads from.
    Kelmar::VStateCollection& states = configuration.mpGroup->States();
    for (Kelmar::VDiagInstance* pInstance : configuration.mpVariant->DiagInstances()) {
        if (!pInstance->IsActivated()) {
            continue;
        }
        for (const auto& pService : pInstance->Services()) {
            Kelmar::VStateManager& manager = pService->Transitions().StateManager(*configuration.mpGroup);
            const std::string key = Utf8(pService->GetNamePaths());
            if (const Kelmar::VState* pTarget = manager.GetExecutiveTransition(*pState)) {
                answer["leaving"].push_back({{"service", key}, {"to", Utf8(pTarget->Id())}});
            }
            // Entering edges are found by asking every state of the group where the service leads
            // from it. A service that leads from the state back to itself therefore appears in
            // both lists.
            for (auto it = states.Begin(); it != states.End(); ++it) {
                if (manager.GetExecutiveTransition(**it) == pState) {
                    answer["entering"].push_back({{"service", key}, {"from", Utf8(it->Id())}});
                }
            }
        }
    }
    // Stays null without a highlighted service, so the page can tell "not asked" from a negative
    // answer.
    if (configuration.mpHighlight != nullptr) {
        answer["mayRun"] =
            configuration.mpHighlight->Transitions().StateManager(*configuration.mpGroup).MayBeExecuted(*pState);
    }
    return Dump(answer);
}

// Takes the same mutex as the renderings, so a call made during one waits until it ends.
int VExplorer::RenderCount() const {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mRenderCount;
}

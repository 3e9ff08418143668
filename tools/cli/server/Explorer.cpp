/*
 * Answers requests about one document: its description, the drawing of a chart, that drawing's
 * layout, and what lies at a pixel. A drawing request is resolved to a VConfiguration, whose name
 * finds or makes a cached VEntry holding the visualizer and what was made with it. Drawn fills an
 * entry's products on first demand, and later requests share them. Renderings take turns under
 * mRenderMutex, mEntriesMutex guards the entry list and the default styles, and each entry's
 * mDrawing admits many readers or one rendering. Where a rendering needs both, mRenderMutex comes
 * before mDrawing. Descriptions are built in the constructor and read without a lock.
 */
#include "tools/cli/server/Explorer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <system_error>
#include <unordered_map>

#include "platform/Unicode.h"
#include "tools/cli/common/Document.h"
#include "tools/cli/common/ProcessTempDir.h"
#include "tools/cli/common/WebText.h"
#include "tools/cli/options/OptionValues.h"
#include "tools/cli/server/RequestError.h"
#include "visualizer/NodeIds.h"

using VJson = nlohmann::ordered_json;

namespace {

const std::set<std::string> kDescriptionParams{"language"};
const std::set<std::string> kLayoutParams{"variant", "group", "language", "qualified", "colors", "highlight", "style"};
const std::set<std::string> kImageParams{"variant",   "group",  "language", "qualified", "colors",
                                         "highlight", "format", "download", "style"};
const std::set<std::string> kAtParams{"variant",   "group", "language", "qualified", "colors",
                                      "highlight", "x",     "y",        "style"};

std::string Utf8(const std::wstring& text) {
    return NPlatform::Utf8FromWide(text);
}

// Request text can be anything; JSON output replaces what is not UTF-8.
std::string Dump(const VJson& json) {
    return json.dump(-1, ' ', false, VJson::error_handler_t::replace);
}

// Makes the error and leaves throwing it to the caller. For language 7 the text is "language: no
// language '7' in the description".
VRequestError NotFound(const std::string& parameter, const std::string& what, const std::string& value) {
    return VRequestError(NHttpStatus::NotFound, parameter,
                         parameter + ": no " + what + " '" + value + "' in the description");
}

// The reference points into an object the list owns, so it is valid as long as the document keeps
// that object. An unknown id becomes a 404 that names the parameter.
template <class T>
T& FindById(const std::vector<std::unique_ptr<T>>& all, const std::string& id, const std::string& parameter,
            const std::string& what) {
    if (T* pFound = NDocument::FindById(all, id)) {
        return *pFound;
    }
    throw NotFound(parameter, what, id);
}

// A file that is missing or cannot be opened gives an empty string, which RenderFile reports as no
// image.
std::string ReadAndRemove(const std::filesystem::path& file) {
    std::string bytes;
    {
        // The inner block closes the stream before the removal below, since Windows does not
        // delete a file that is still open this way.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return bytes;
}

// A name that is safe as a downloaded file's name on every system.
std::string SafeFileName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        // std::isalnum is undefined for negative values, which a plain char may hold for bytes
        // above 127. In the C locale each such byte becomes an underscore, so a two-byte UTF-8
        // letter becomes two.
        const auto byte = static_cast<unsigned char>(c);
        name += std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' ? c : '_';
    }
    // A leading dot would hide the file on Unix, so ".a" becomes "_.a"; an empty text becomes "_".
    if (name.empty() || name.front() == '.') {
        name.insert(name.begin(), '_');
    }
    return name;
}

// Two decimals are finer than a pixel needs.
double Rounded(double value) {
    // For example 12.3456 becomes 1234.56, then 1235, then 12.35.
    return std::round(value * 100.0) / 100.0;
}

}  // namespace

// A request after checking: ids are turned into pointers and defaults are filled in. The pointers
// belong to the document and are not owned here. No highlight is a null mpHighlight.
struct VExplorer::VConfiguration {
    Kelmar::VVariant* mpVariant = nullptr;
    Kelmar::VStateGroup* mpGroup = nullptr;
    unsigned int mLanguage = 0;  // a language of the document, never 0
    bool mQualified = false;
    bool mColors = false;
    Kelmar::VService* mpHighlight = nullptr;
    VLumivarStyle mStyle = VLumivarStyle::Full;

    // The same text for the same configuration, however it was asked for: a
    // query string with every option spelt out, the language by its id.
    std::string Name() const {
        // Entry uses this text as the cache key. An option that changes the drawing must therefore
        // appear here, or two different drawings would share one entry. A request that leaves out
        // the language and one that gives the default's id both get the same text.
        return "variant=" + NWebText::UrlQueryValue(Utf8(mpVariant->Id())) +
               "&group=" + NWebText::UrlQueryValue(Utf8(mpGroup->Id())) + "&language=" + std::to_string(mLanguage) +
               "&qualified=" + (mQualified ? "1" : "0") + "&colors=" + (mColors ? "1" : "0") + "&highlight=" +
               (mpHighlight != nullptr ? NWebText::UrlQueryValue(Utf8(mpHighlight->GetNamePaths())) : "") +
               "&style=" + std::string(NOptionValues::StyleName(mStyle));
    }

    // Null without a highlight. Asking for the state manager may create it in the model, so the
    // callers, RenderFile and DrawView, run while Drawn holds mRenderMutex.
    Kelmar::VStateManager* HighlightManager() const {
        return mpHighlight != nullptr ? &mpHighlight->Transitions().StateManager(*mpGroup) : nullptr;
    }
};

// One cached configuration with all that was made for it. Entry sets the configuration, name and
// visualizer before it puts the entry in the list, so the first two can be read without mDrawing.
struct VExplorer::VEntry {
    VConfiguration mConfiguration;
    std::string mName;  // VConfiguration::Name
    std::unique_ptr<VLumivar> mpVisualizer;

    // Exclusive while the visualizer renders, shared while it answers a hit
    // test. What follows is written only under it exclusively.
    std::shared_mutex mDrawing;
    // Whether mpVisualizer has drawn the view: the first image asked for,
    // whose layout reading every hit test and the layout answer use. Other
    // formats are drawn by a visualizer of their own, so that they never
    // move what the view's answers are read from.
    bool mViewDrawn = false;
    // Each product is null until Drawn makes it. The pointers are shared so that an answer keeps
    // its bytes even when the entry is dropped from the cache.
    std::shared_ptr<const std::string> mpPng;
    std::shared_ptr<const std::string> mpSvg;
    std::shared_ptr<const std::string> mpLayout;
    // Gathered from the model with the view, per state drawn: the JSON of
    // the services leaving and entering it and whether the highlight may
    // run.
    struct VFacts {
        VJson mLeaving = VJson::array();
        VJson mEntering = VJson::array();
        // Stays JSON null when nothing is highlighted, which At passes on and DrawLayout tells
        // apart from false.
        VJson mMayRun;
    };
    std::unordered_map<const Kelmar::VState*, VFacts> mFacts;
    // The group's states in their order, with the node ID each is drawn
    // under.
    std::vector<std::pair<Kelmar::VState*, std::string>> mStates;
    // The services with an edge in the drawing, in the order the walk
    // draws them first.
    std::vector<Kelmar::VService*> mServices;
};

VExplorer::VExplorer(std::unique_ptr<Kelmar::VEcuDoc> pDoc, VRenderSettings settings, std::vector<std::string> warnings)
    : mpDoc(std::move(pDoc)), mSettings(std::move(settings)) {
    const Kelmar::VLanguageSet& languages = mpDoc->Languages();
    // The default goes first, so it has a description even if the document's list lacks it. If it
    // is listed as well, its text is built twice and the emplace at the end keeps the first.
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
            VJson entry = {{"id", pLanguage->Id()}, {"name", Utf8(pLanguage->Name())}};
            if (!pLanguage->Tag().empty()) {
                entry["tag"] = Utf8(pLanguage->Tag());
            }
            json["languages"].push_back(std::move(entry));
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
            // Services of instances that are not activated are listed too, with a flag to tell
            // them, although the drawing leaves them out.
            for (Kelmar::VDiagInstance* pInstance : pVariant->DiagInstances()) {
                for (const auto& pService : pInstance->Services()) {
                    services.push_back({{"key", Utf8(pService->GetNamePaths())},
                                        {"name", Utf8(pService->GetName(language))},
                                        {"instance", Utf8(pInstance->GetName(language))},
                                        {"activated", pInstance->IsActivated()}});
                }
            }
            VJson groups = VJson::array();
            for (const Kelmar::VStateGroup* pGroup : pVariant->StateGroups()) {
                groups.push_back(Utf8(pGroup->Id()));
            }
            json["variants"].push_back({{"id", Utf8(pVariant->Id())},
                                        {"name", Utf8(pVariant->GetName(language))},
                                        {"stateGroups", groups},
                                        {"services", services}});
        }
        json["warnings"] = warnings;
        mDescriptions.emplace(language, Dump(json));
    }
}

VExplorer::~VExplorer() = default;

std::string VExplorer::Description(const VQueryParams& params) const {
    const VQuery query(params, kDescriptionParams);
    const unsigned int language = query.Unsigned("language", 0);
    // 0 stands for the default language, whether it was given or is what Unsigned returns for an
    // absent parameter.
    const auto it = mDescriptions.find(language == 0 ? mpDoc->Languages().GetDefault().Id() : language);
    if (it == mDescriptions.end()) {
        throw NotFound("language", "language", std::to_string(language));
    }
    return it->second;
}

namespace {

// Whether the chart of `group` in `variant` has more parallel edges (edges
// whose two ends another edge shares, in the same direction) than states: the
// charts the compact style is the default for.
bool ParallelEdgesOutnumberStates(Kelmar::VVariant& variant, Kelmar::VStateGroup& group, unsigned int language) {
    std::vector<Kelmar::VState*> states;
    for (auto it = group.States().Begin(); it != group.States().End(); ++it) {
        states.push_back(&**it);
    }
    // The key is an ordered pair, so edges from A to B and from B to A are counted apart.
    std::map<std::pair<const Kelmar::VState*, const Kelmar::VState*>, std::size_t> edges;
    for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
        if (!pInstance->IsActivated()) {
            continue;
        }
        for (const auto& pService : pInstance->Services()) {
            Kelmar::VStateManager& manager = pService->Transitions().StateManager(group);
            for (Kelmar::VState* pState : states) {
                const Kelmar::VState* pTarget = manager.GetExecutiveTransition(*pState);
                // A transition counts only if both states have a name in this language, the same
                // test by which DrawView takes a service as drawn.
                if (pTarget != nullptr && *pTarget->GetName(language) != L'\0' && *pState->GetName(language) != L'\0') {
                    ++edges[{pState, pTarget}];
                }
            }
        }
    }
    std::size_t parallel = 0;
    for (const auto& [ends, count] : edges) {
        // A pair with a single edge adds nothing; a shared pair adds all its edges. Three services
        // from A to B, two from B to A and one from A to A give 3 + 2 = 5, which is more than four
        // states but not more than five.
        if (count > 1) {
            parallel += count;
        }
    }
    return parallel > states.size();
}

}  // namespace

// Works the style out once per variant, group and language and remembers it. May wait for a
// rendering under way, so it must not be called with mRenderMutex or mEntriesMutex held.
VLumivarStyle VExplorer::DefaultStyle(const VConfiguration& configuration) {
    const auto key = std::make_tuple(configuration.mpVariant, configuration.mpGroup, configuration.mLanguage);
    {
        // Released before the wait for mRenderMutex below, so that other requests can still look
        // up entries during a long rendering.
        const std::lock_guard<std::mutex> lock(mEntriesMutex);
        const auto found = mDefaultStyles.find(key);
        if (found != mDefaultStyles.end()) {
            return found->second;
        }
    }
    bool compact = false;
    {
        // The model makes its state managers on first use, so it is walked
        // only in a rendering's turn.
        const std::lock_guard<std::mutex> turn(mRenderMutex);
        compact =
            ParallelEdgesOutnumberStates(*configuration.mpVariant, *configuration.mpGroup, configuration.mLanguage);
    }
    const VLumivarStyle style = compact ? VLumivarStyle::Compact : VLumivarStyle::Full;
    const std::lock_guard<std::mutex> lock(mEntriesMutex);
    // Two requests may both have missed the lookup and walked the model. They reach the same
    // result, and emplace keeps the first.
    mDefaultStyles.emplace(key, style);
    return style;
}

// Turns the query into a configuration, throwing for the first parameter that does not fit. The
// order matters: the group is checked against the variant, the highlight is sought in the variant,
// and an automatic style needs variant, group and language.
VExplorer::VConfiguration VExplorer::Resolve(const VQuery& query) {
    VConfiguration configuration;
    configuration.mpVariant = &FindById(mpDoc->Variants(), query.Required("variant"), "variant", "variant");
    configuration.mpGroup = &FindById(mpDoc->StateGroups(), query.Required("group"), "group", "state group");
    // A group can exist in the document and still not be visible to this variant; that is a 404 as
    // well.
    if (!configuration.mpVariant->SeesStateGroup(*configuration.mpGroup)) {
        throw VRequestError(NHttpStatus::NotFound, "group",
                            "group: variant '" + Utf8(configuration.mpVariant->Id()) + "' does not see state group '" +
                                Utf8(configuration.mpGroup->Id()) + "'");
    }
    const unsigned int language = query.Unsigned("language", 0);
    configuration.mLanguage = language == 0 ? mpDoc->Languages().GetDefault().Id() : language;
    // The constructor made a description for each language known, so the map's keys double as the
    // list of valid languages.
    if (mDescriptions.count(configuration.mLanguage) == 0) {
        throw NotFound("language", "language", std::to_string(language));
    }
    configuration.mQualified = query.Flag("qualified");
    configuration.mColors = query.Flag("colors");
    const std::string highlight = query.Optional("highlight").value_or("");
    // An empty highlight is the same as none. Otherwise it is the service's key as the description
    // lists it, sought in the chosen variant only.
    if (!highlight.empty()) {
        configuration.mpHighlight = configuration.mpVariant->FindService(NPlatform::WideFromUtf8(highlight));
        if (configuration.mpHighlight == nullptr) {
            throw VRequestError(NHttpStatus::NotFound, "highlight",
                                "highlight: no service '" + highlight + "' in variant '" +
                                    Utf8(configuration.mpVariant->Id()) + "'");
        }
    }
    const std::string style = query.Optional("style").value_or("full");
    // The choice is stored as the style it leads to, so a request for auto shares its cache entry
    // with one that names that style.
    if (style == "auto") {
        configuration.mStyle = DefaultStyle(configuration);
    } else if (!NOptionValues::StyleFromName(style, configuration.mStyle)) {
        throw VRequestError(NHttpStatus::BadRequest, "style",
                            "style: expected full, compact or auto, got '" + style + "'");
    }
    return configuration;
}

// Finds the entry for a configuration or makes one, with nothing drawn yet. The list is in order
// of use, latest first, and the lock is held throughout, so two requests for one name cannot make
// two entries.
std::shared_ptr<VExplorer::VEntry> VExplorer::Entry(const VConfiguration& configuration) {
    const std::string name = configuration.Name();
    const std::lock_guard<std::mutex> lock(mEntriesMutex);
    auto it = mEntries.begin();
    while (it != mEntries.end() && (*it)->mName != name) {
        ++it;
    }
    if (it != mEntries.end()) {
        // Moves the list node to the front without copying; the pointers to the entry stay valid.
        mEntries.splice(mEntries.begin(), mEntries, it);
        return mEntries.front();
    }
    auto pEntry = std::make_shared<VEntry>();
    pEntry->mConfiguration = configuration;
    pEntry->mName = name;
    pEntry->mpVisualizer.reset(CreateLumivar(NPlatform::WideFromUtf8(mSettings.mLayoutTool).c_str(),
                                             *configuration.mpVariant, *configuration.mpGroup));
    // Failures throw before the entry reaches the list, so an entry without a working visualizer
    // is not cached and the next request tries again.
    if (pEntry->mpVisualizer == nullptr) {
        throw VRequestError(NHttpStatus::InternalError, "", "the visualizer could not be created");
    }
    pEntry->mpVisualizer->SetServiceColoring(configuration.mColors);
    if (!SetLumivarStyle(*pEntry->mpVisualizer, configuration.mStyle)) {
        throw VRequestError(NHttpStatus::InternalError, "", "the visualizer does not offer the chosen drawing style");
    }
    // An entry dropped here lives on while a request still uses it.
    mEntries.push_front(pEntry);
    // One entry is added per call, so dropping one, the longest unused, is enough to keep the
    // limit.
    if (mEntries.size() > CacheSize) {
        mEntries.pop_back();
    }
    return pEntry;
}

// Returns a product of the entry, drawing it first if it is not there yet. The caller must hold
// neither mRenderMutex nor the entry's mDrawing, and must keep the entry alive during the call.
std::shared_ptr<const std::string> VExplorer::Drawn(VEntry& entry, VProduct product) {
    // Gives a reference to the entry's own pointer, so a later call sees what the drawing
    // functions have stored in the meantime.
    const auto slot = [&]() -> std::shared_ptr<const std::string>& {
        switch (product) {
            case VProduct::Svg:
                return entry.mpSvg;
            case VProduct::Layout:
                return entry.mpLayout;
            case VProduct::Png:
                break;
        }
        return entry.mpPng;
    };
    {
        // The quick way for what is already drawn. This lock has to end with its block: a
        // shared_mutex cannot turn a shared hold into an exclusive one, and waiting for that here
        // would block forever.
        const std::shared_lock<std::shared_mutex> reading(entry.mDrawing);
        if (slot() != nullptr) {
            return slot();
        }
    }
    const std::lock_guard<std::mutex> turn(mRenderMutex);
    // Taken only once the turn has come, so that hit tests on this entry go on while the request
    // waits behind other renderings.
    const std::unique_lock<std::shared_mutex> drawing(entry.mDrawing);
    try {
        if (product == VProduct::Layout && !entry.mViewDrawn) {
            // The page shows the SVG: the layout comes with that drawing.
            DrawView(entry, VProduct::Svg);
        }
        // Checked again, because another request may have made the product during the wait.
        if (slot() == nullptr) {
            if (product == VProduct::Layout) {
                DrawLayout(entry);
            } else if (!entry.mViewDrawn) {
                DrawView(entry, product);
            } else {
                // The view exists in the other format. With a PNG drawn first, a later SVG comes
                // here, while the layout is still read from the PNG's drawing.
                DrawImage(entry, product);
            }
        }
    } catch (VRequestError& error) {
        // Tells the client which configuration failed. The product's slot is still null, so a
        // later request tries again.
        error.SetConfiguration(entry.mName);
        throw;
    }
    return slot();
}

// Makes sure the entry has a view, in whichever format; an SVG is drawn only if there is none.
// Since mViewDrawn is not reset once set, the caller can take the shared lock afterwards and rely
// on it.
void VExplorer::DrawnView(VEntry& entry) {
    {
        const std::shared_lock<std::shared_mutex> reading(entry.mDrawing);
        if (entry.mViewDrawn) {
            return;
        }
    }
    Drawn(entry, VProduct::Svg);
}

// Draws to a file and returns its bytes, or throws. The file name is fixed per format in one
// directory, so two renderings at once would overwrite each other: the caller must hold
// mRenderMutex.
std::string VExplorer::RenderFile(VLumivar& visualizer, const VConfiguration& configuration, VProduct product) {
    const bool svg = product == VProduct::Svg;
    const std::filesystem::path file = mSettings.mImageDir / (svg ? "image.svg" : "image.png");
    std::error_code ignored;
    // A file left from before must go, or a rendering that writes nothing would return the
    // previous image.
    std::filesystem::remove(file, ignored);
    ++mRenderCount;
    // The counter only grows in meaning by comparison: a value that differs after the rendering
    // marks a failed command. Without a counter function this check is left out.
    const unsigned long failuresBefore = mSettings.mFailureCount ? mSettings.mFailureCount() : 0;
    const bool prepared =
        visualizer.Render(NPlatform::WideFromUtf8(file.string()).c_str(), svg ? L"svg" : L"png", mSettings.mDpi,
                          NPlatform::WideFromUtf8(mSettings.mFont).c_str(), configuration.mLanguage,
                          configuration.mQualified, configuration.HighlightManager(), configuration.mpHighlight);
    // Read and removed before the checks below, so that the file does not stay behind when one of
    // them throws.
    std::string bytes = ReadAndRemove(file);
    if (!prepared) {
        throw VRequestError(NHttpStatus::InternalError, "", UnpreparedDrawingMessage());
    }
    // Refuses the image even if a file was written, as it may come from a rendering that only
    // partly worked.
    if (mSettings.mFailureCount && mSettings.mFailureCount() != failuresBefore) {
        throw VRequestError(NHttpStatus::InternalError, "",
                            "a command of the rendering failed; see the server's standard error");
    }
    if (bytes.empty()) {
        throw VRequestError(NHttpStatus::InternalError, "", "the layout tool wrote no image");
    }
    return bytes;
}

// Draws the first image with the entry's own visualizer and gathers the facts for hit tests and
// layout. Runs with mRenderMutex and the entry's mDrawing held exclusively.
void VExplorer::DrawView(VEntry& entry, VProduct product) {
    const VConfiguration& configuration = entry.mConfiguration;
    auto pImage = std::make_shared<const std::string>(RenderFile(*entry.mpVisualizer, configuration, product));
    // What hit tests and the layout answer besides the state, gathered now,
    // while no other rendering walks the model: the edges the drawing shows
    // are those of services of activated instances, one per state the
    // service leads from to a target, both with a name.
    std::vector<std::pair<Kelmar::VState*, std::string>> states;
    NNodeIds::VNodeIds nodeIds;
    nodeIds.Make(*configuration.mpGroup, configuration.mLanguage);
    for (auto it = configuration.mpGroup->States().Begin(); it != configuration.mpGroup->States().End(); ++it) {
        states.emplace_back(&**it, Utf8(nodeIds.Of(**it)));
    }
    std::unordered_map<const Kelmar::VState*, VEntry::VFacts> facts;
    std::vector<Kelmar::VService*> services;
    for (const auto& state : states) {
        // Gives each state an entry, also one without transitions, so that At can tell a lone
        // state from no state.
        facts[state.first];
    }
    for (Kelmar::VDiagInstance* pInstance : configuration.mpVariant->DiagInstances()) {
        if (!pInstance->IsActivated()) {
            continue;
        }
        for (const auto& pService : pInstance->Services()) {
            Kelmar::VStateManager& manager = pService->Transitions().StateManager(*configuration.mpGroup);
            const std::string key = Utf8(pService->GetNamePaths());
            bool drawn = false;
            for (const auto& [pState, id] : states) {
                Kelmar::VState* pTarget = manager.GetExecutiveTransition(*pState);
                if (pTarget == nullptr) {
                    continue;
                }
                facts[pState].mLeaving.push_back({{"service", key}, {"to", Utf8(pTarget->Id())}});
                facts[pTarget].mEntering.push_back({{"service", key}, {"from", Utf8(pState->Id())}});
                // The facts above also take in transitions of nameless states, but only an edge
                // between two named ones counts as drawn. A service whose only target has no name
                // shows up in the facts and not in mServices.
                drawn = drawn || (*pTarget->GetName(configuration.mLanguage) != L'\0' &&
                                  *pState->GetName(configuration.mLanguage) != L'\0');
            }
            // Outcomes the chart does not draw, beside the drawn one.
            for (const Kelmar::VAlternativeTransition& alternative : manager.AlternativeTransitions()) {
                VJson leaving = {{"service", key}, {"to", Utf8(alternative.mpTo->Id())}, {"alternative", true}};
                VJson entering = {{"service", key}, {"from", Utf8(alternative.mpFrom->Id())}, {"alternative", true}};
                if (!alternative.mReason.empty()) {
                    leaving["reason"] = Utf8(alternative.mReason);
                    entering["reason"] = leaving["reason"];
                }
                // These do not set drawn, so a service with nothing but alternatives stays out of
                // mServices.
                facts[alternative.mpFrom].mLeaving.push_back(std::move(leaving));
                facts[alternative.mpTo].mEntering.push_back(std::move(entering));
            }
            if (drawn) {
                services.push_back(pService.get());
            }
        }
    }
    if (Kelmar::VStateManager* pManager = configuration.HighlightManager()) {
        for (const auto& state : states) {
            facts[state.first].mMayRun = pManager->MayBeExecuted(*state.first);
        }
    }
    // The entry is changed only after all of the above has succeeded. An exception before this
    // point leaves it without a view, and the next request starts over.
    entry.mFacts = std::move(facts);
    entry.mStates = std::move(states);
    entry.mServices = std::move(services);
    (product == VProduct::Svg ? entry.mpSvg : entry.mpPng) = std::move(pImage);
    entry.mViewDrawn = true;
}

void VExplorer::DrawImage(VEntry& entry, VProduct product) {
    const VConfiguration& configuration = entry.mConfiguration;
    const std::unique_ptr<VLumivar> pVisualizer(CreateLumivar(NPlatform::WideFromUtf8(mSettings.mLayoutTool).c_str(),
                                                              *configuration.mpVariant, *configuration.mpGroup));
    if (pVisualizer == nullptr) {
        throw VRequestError(NHttpStatus::InternalError, "", "the visualizer could not be created");
    }
    // Color and style must be set just as Entry sets them, or the two formats of one configuration
    // would look different.
    pVisualizer->SetServiceColoring(configuration.mColors);
    if (!SetLumivarStyle(*pVisualizer, configuration.mStyle)) {
        throw VRequestError(NHttpStatus::InternalError, "", "the visualizer does not offer the chosen drawing style");
    }
    auto pImage = std::make_shared<const std::string>(RenderFile(*pVisualizer, configuration, product));
    (product == VProduct::Svg ? entry.mpSvg : entry.mpPng) = std::move(pImage);
}

// Builds the layout answer from the entry's visualizer and the facts gathered with the view, so
// DrawView must have run; Drawn sees to that.
void VExplorer::DrawLayout(VEntry& entry) {
    const VConfiguration& configuration = entry.mConfiguration;
    VLumivar& visualizer = *entry.mpVisualizer;
    double imageWidth = 0.0;
    double imageHeight = 0.0;
    if (!GetLumivarImageSize(visualizer, imageWidth, imageHeight)) {
        throw VRequestError(NHttpStatus::InternalError, "", "the layout tool's output gave no size of the drawing");
    }
    VJson answer;
    answer["configuration"] = entry.mName;
    answer["width"] = std::lround(imageWidth);
    answer["height"] = std::lround(imageHeight);
    // The first state in the group's order, or null for a group without states.
    answer["startState"] = entry.mStates.empty() ? VJson(nullptr) : VJson(Utf8(entry.mStates.front().first->Id()));
    answer["nodes"] = VJson::array();
    for (const auto& [pState, id] : entry.mStates) {
        double left = 0.0;
        double top = 0.0;
        double width = 0.0;
        double height = 0.0;
        // A state for which the drawing gives no box is left out of the nodes.
        if (!GetLumivarStateBox(visualizer, *pState, left, top, width, height)) {
            continue;
        }
        answer["nodes"].push_back({{"state", Utf8(pState->Id())},
                                   {"name", id},
                                   {"x", Rounded(left)},
                                   {"y", Rounded(top)},
                                   {"width", Rounded(width)},
                                   {"height", Rounded(height)}});
    }
    answer["services"] = VJson::array();
    for (const Kelmar::VService* pService : entry.mServices) {
        // Stays null if the call sets no value, and then becomes JSON null, as a missing color
        // does.
        const wchar_t* pRgb = nullptr;
        const wchar_t* pColor = GetLumivarServiceColor(visualizer, pService->GetNamePaths(), &pRgb);
        answer["services"].push_back({{"key", Utf8(pService->GetNamePaths())},
                                      {"name", Utf8(pService->GetName(configuration.mLanguage))},
                                      {"color", pColor != nullptr ? VJson(Utf8(pColor)) : VJson(nullptr)},
                                      {"rgb", pRgb != nullptr ? VJson(Utf8(pRgb)) : VJson(nullptr)}});
    }
    answer["style"] = std::string(NOptionValues::StyleName(configuration.mStyle));
    answer["highlight"] =
        configuration.mpHighlight != nullptr ? VJson(Utf8(configuration.mpHighlight->GetNamePaths())) : VJson(nullptr);
    answer["grayStates"] = VJson::array();
    for (const auto& state : entry.mStates) {
        const VJson& mayRun = entry.mFacts[state.first].mMayRun;
        // Without a highlight the value is null, not false, so no state is listed as gray.
        if (mayRun.is_boolean() && !mayRun.get<bool>()) {
            answer["grayStates"].push_back(Utf8(state.first->Id()));
        }
    }
    entry.mpLayout = std::make_shared<const std::string>(Dump(answer));
}

VImageAnswer VExplorer::Image(const VQueryParams& params) {
    const VQuery query(params, kImageParams);
    const VConfiguration configuration = Resolve(query);
    const std::string format = query.Optional("format").value_or("png");
    // Checked before Entry, so that a wrong format neither creates an entry nor pushes another out
    // of the cache.
    if (format != "png" && format != "svg") {
        throw VRequestError(NHttpStatus::BadRequest, "format", "format: expected png or svg, got '" + format + "'");
    }
    VImageAnswer answer;
    answer.mDownload = query.Flag("download");
    const std::shared_ptr<VEntry> pEntry = Entry(configuration);
    answer.mConfiguration = pEntry->mName;
    // The ending is added after the cleaning: variant "V 1" and group "G/2" give "V_1-G_2.svg" for
    // an SVG.
    answer.mFileName =
        SafeFileName(Utf8(configuration.mpVariant->Id()) + "-" + Utf8(configuration.mpGroup->Id())) + "." + format;
    if (format == "svg") {
        answer.mpBytes = Drawn(*pEntry, VProduct::Svg);
        answer.mContentType = "image/svg+xml";
    } else {
        answer.mpBytes = Drawn(*pEntry, VProduct::Png);
        answer.mContentType = "image/png";
    }
    return answer;
}

std::string VExplorer::Layout(const VQueryParams& params) {
    const VQuery query(params, kLayoutParams);
    const VConfiguration configuration = Resolve(query);
    // The temporary pointers last until the text has been copied into the result, so the entry may
    // leave the cache meanwhile.
    return *Drawn(*Entry(configuration), VProduct::Layout);
}

std::string VExplorer::At(const VQueryParams& params) {
    const VQuery query(params, kAtParams);
    const VConfiguration configuration = Resolve(query);
    const int x = query.Integer("x", -MaxPixel, MaxPixel);
    const int y = query.Integer("y", -MaxPixel, MaxPixel);

    const std::shared_ptr<VEntry> pEntry = Entry(configuration);
    DrawnView(*pEntry);
    // Held to the end, since the facts are read from the entry itself and no rendering may use the
    // visualizer during the hit test.
    const std::shared_lock<std::shared_mutex> reading(pEntry->mDrawing);
    const Kelmar::VState* pState = pEntry->mpVisualizer->GetStateAt(x, y);
    VJson answer;
    answer["configuration"] = pEntry->mName;
    answer["state"] = nullptr;
    answer["leaving"] = VJson::array();
    answer["entering"] = VJson::array();
    answer["mayRun"] = nullptr;
    const auto facts = pState != nullptr ? pEntry->mFacts.find(pState) : pEntry->mFacts.end();
    // No state at this pixel: the answer keeps the null and empty values set above, so its fields
    // are the same either way.
    if (facts == pEntry->mFacts.end()) {
        return Dump(answer);
    }
    answer["state"] = {{"id", Utf8(pState->Id())}, {"name", Utf8(pState->GetName(configuration.mLanguage))}};
    answer["leaving"] = facts->second.mLeaving;
    answer["entering"] = facts->second.mEntering;
    answer["mayRun"] = facts->second.mMayRun;
    return Dump(answer);
}

int VExplorer::RenderCount() const {
    // Counts attempts, as RenderFile adds one before it draws: failed renderings are included,
    // answers from the cache are not.
    return mRenderCount.load();
}

#include "tools/cli/server/Explorer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <system_error>
#include <unordered_map>

#include "platform/Unicode.h"
#include "tools/cli/common/WebText.h"
#include "tools/cli/options/OptionValues.h"
#include "tools/cli/server/RequestError.h"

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

VRequestError NotFound(const std::string& parameter, const std::string& what, const std::string& value) {
    return VRequestError(NHttpStatus::NotFound, parameter,
                         parameter + ": no " + what + " '" + value + "' in the description");
}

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

std::string ReadAndRemove(const std::filesystem::path& file) {
    std::string bytes;
    {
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
        const auto byte = static_cast<unsigned char>(c);
        name += std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' ? c : '_';
    }
    if (name.empty() || name.front() == '.') {
        name.insert(name.begin(), '_');
    }
    return name;
}

// The pixel size from a PNG's header; 0 by 0 when it is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0 || png.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = (value << 8) | static_cast<unsigned char>(png[at + i]);
        }
        return value;
    };
    return {word(16), word(20)};
}

// Two decimals are finer than a pixel needs.
double Rounded(double value) {
    return std::round(value * 100.0) / 100.0;
}

// A number the layout tool wrote as text; 0 for anything else.
double Number(const VJson& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (!value.is_string()) {
        return 0.0;
    }
    try {
        return std::stod(value.get<std::string>());
    } catch (const std::exception&) {
        return 0.0;
    }
}

}  // namespace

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
        return "variant=" + NWebText::UrlQueryValue(Utf8(mpVariant->Id())) +
               "&group=" + NWebText::UrlQueryValue(Utf8(mpGroup->Id())) + "&language=" + std::to_string(mLanguage) +
               "&qualified=" + (mQualified ? "1" : "0") + "&colors=" + (mColors ? "1" : "0") + "&highlight=" +
               (mpHighlight != nullptr ? NWebText::UrlQueryValue(Utf8(mpHighlight->GetNamePaths())) : "") +
               "&style=" + std::string(NOptionValues::StyleName(mStyle));
    }

    Kelmar::VStateManager* HighlightManager() const {
        return mpHighlight != nullptr ? &mpHighlight->Transitions().StateManager(*mpGroup) : nullptr;
    }
};

namespace {

// One edge of the drawing: a service leading from one state to another.
struct VMove {
    Kelmar::VService* mpService;
    Kelmar::VState* mpFrom;
    Kelmar::VState* mpTo;
};

}  // namespace

struct VExplorer::VEntry {
    VConfiguration mConfiguration;
    std::string mName;  // VConfiguration::Name
    std::unique_ptr<VLumivar> mpVisualizer;

    // Exclusive while the visualizer renders, shared while it answers a hit
    // test. What follows is written only under it exclusively.
    std::shared_mutex mDrawing;
    std::shared_ptr<const std::string> mpPng;
    std::shared_ptr<const std::string> mpSvg;
    std::shared_ptr<const std::string> mpLayout;
    // Gathered from the model with the PNG, per state drawn: the JSON of the
    // services leaving and entering it and whether the highlight may run.
    struct VFacts {
        VJson mLeaving = VJson::array();
        VJson mEntering = VJson::array();
        VJson mMayRun;
    };
    std::unordered_map<const Kelmar::VState*, VFacts> mFacts;
    // The drawing's edges in the order the component writes them.
    std::vector<VMove> mMoves;
};

VExplorer::VExplorer(std::unique_ptr<Kelmar::VEcuDoc> pDoc, VRenderSettings settings, std::vector<std::string> warnings)
    : mpDoc(std::move(pDoc)), mSettings(std::move(settings)) {
    const Kelmar::VLanguageSet& languages = mpDoc->Languages();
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
        json["warnings"] = warnings;
        mDescriptions.emplace(language, Dump(json));
    }
}

VExplorer::~VExplorer() = default;

std::string VExplorer::Description(const VQueryParams& params) const {
    const VQuery query(params, kDescriptionParams);
    const unsigned int language = query.Unsigned("language", 0);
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
    std::map<std::pair<const Kelmar::VState*, const Kelmar::VState*>, std::size_t> edges;
    for (Kelmar::VDiagInstance* pInstance : variant.DiagInstances()) {
        if (!pInstance->IsActivated()) {
            continue;
        }
        for (const auto& pService : pInstance->Services()) {
            Kelmar::VStateManager& manager = pService->Transitions().StateManager(group);
            for (Kelmar::VState* pState : states) {
                const Kelmar::VState* pTarget = manager.GetExecutiveTransition(*pState);
                if (pTarget != nullptr && *pTarget->GetName(language) != L'\0' && *pState->GetName(language) != L'\0') {
                    ++edges[{pState, pTarget}];
                }
            }
        }
    }
    std::size_t parallel = 0;
    for (const auto& [ends, count] : edges) {
        if (count > 1) {
            parallel += count;
        }
    }
    return parallel > states.size();
}

}  // namespace

VLumivarStyle VExplorer::DefaultStyle(const VConfiguration& configuration) {
    const auto key = std::make_tuple(configuration.mpVariant, configuration.mpGroup, configuration.mLanguage);
    {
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
    mDefaultStyles.emplace(key, style);
    return style;
}

VExplorer::VConfiguration VExplorer::Resolve(const VQuery& query) {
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
    if (!highlight.empty()) {
        configuration.mpHighlight = configuration.mpVariant->FindService(NPlatform::WideFromUtf8(highlight));
        if (configuration.mpHighlight == nullptr) {
            throw VRequestError(NHttpStatus::NotFound, "highlight",
                                "highlight: no service '" + highlight + "' in variant '" +
                                    Utf8(configuration.mpVariant->Id()) + "'");
        }
    }
    const std::string style = query.Optional("style").value_or("full");
    if (style == "auto") {
        configuration.mStyle = DefaultStyle(configuration);
    } else if (!NOptionValues::StyleFromName(style, configuration.mStyle)) {
        throw VRequestError(NHttpStatus::BadRequest, "style",
                            "style: expected full, compact or auto, got '" + style + "'");
    }
    return configuration;
}

std::shared_ptr<VExplorer::VEntry> VExplorer::Entry(const VConfiguration& configuration) {
    const std::string name = configuration.Name();
    const std::lock_guard<std::mutex> lock(mEntriesMutex);
    auto it = mEntries.begin();
    while (it != mEntries.end() && (*it)->mName != name) {
        ++it;
    }
    if (it != mEntries.end()) {
        mEntries.splice(mEntries.begin(), mEntries, it);
        return mEntries.front();
    }
    auto pEntry = std::make_shared<VEntry>();
    pEntry->mConfiguration = configuration;
    pEntry->mName = name;
    pEntry->mpVisualizer.reset(CreateLumivar(NPlatform::WideFromUtf8(mSettings.mLayoutTool).c_str(),
                                             *configuration.mpVariant, *configuration.mpGroup));
    if (pEntry->mpVisualizer == nullptr) {
        throw VRequestError(NHttpStatus::InternalError, "", "the visualizer could not be created");
    }
    pEntry->mpVisualizer->SetServiceColoring(configuration.mColors);
    if (!SetLumivarStyle(*pEntry->mpVisualizer, configuration.mStyle)) {
        throw VRequestError(NHttpStatus::InternalError, "", "the visualizer does not offer the chosen drawing style");
    }
    // An entry dropped here lives on while a request still uses it.
    mEntries.push_front(pEntry);
    if (mEntries.size() > CacheSize) {
        mEntries.pop_back();
    }
    return pEntry;
}

std::shared_ptr<const std::string> VExplorer::Drawn(VEntry& entry, VProduct product) {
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
        const std::shared_lock<std::shared_mutex> reading(entry.mDrawing);
        if (slot() != nullptr) {
            return slot();
        }
    }
    if (product == VProduct::Layout) {
        // The layout is told in the PNG's pixels.
        Drawn(entry, VProduct::Png);
    }
    const std::lock_guard<std::mutex> turn(mRenderMutex);
    const std::unique_lock<std::shared_mutex> drawing(entry.mDrawing);
    if (slot() == nullptr) {
        try {
            Draw(entry, product);
        } catch (VRequestError& error) {
            error.SetConfiguration(entry.mName);
            throw;
        }
    }
    return slot();
}

std::string VExplorer::RenderFile(VEntry& entry, const wchar_t* pFormat, const char* pFileName) {
    const VConfiguration& configuration = entry.mConfiguration;
    const std::filesystem::path file = mSettings.mImageDir / pFileName;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    ++mRenderCount;
    const unsigned long failuresBefore = mSettings.mFailureCount ? mSettings.mFailureCount() : 0;
    const bool prepared = entry.mpVisualizer->Render(NPlatform::WideFromUtf8(file.string()).c_str(), pFormat,
                                                     mSettings.mDpi, NPlatform::WideFromUtf8(mSettings.mFont).c_str(),
                                                     configuration.mLanguage, configuration.mQualified,
                                                     configuration.HighlightManager(), configuration.mpHighlight);
    std::string bytes = ReadAndRemove(file);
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
    return bytes;
}

void VExplorer::Draw(VEntry& entry, VProduct product) {
    const VConfiguration& configuration = entry.mConfiguration;
    if (product == VProduct::Svg) {
        entry.mpSvg = std::make_shared<const std::string>(RenderFile(entry, L"svg", "image.svg"));
        return;
    }
    if (product == VProduct::Png) {
        std::string png = RenderFile(entry, L"png", "image.png");
        // What hit tests answer besides the state, gathered now, while no other
        // rendering walks the model: the edges the drawing shows are those of
        // services of activated instances, one per state the service leads
        // from to a target, both with a name.
        std::vector<Kelmar::VState*> states;
        for (auto it = configuration.mpGroup->States().Begin(); it != configuration.mpGroup->States().End(); ++it) {
            states.push_back(&**it);
        }
        std::unordered_map<const Kelmar::VState*, VEntry::VFacts> facts;
        std::vector<VMove> moves;
        for (Kelmar::VState* pState : states) {
            facts[pState];
        }
        for (Kelmar::VDiagInstance* pInstance : configuration.mpVariant->DiagInstances()) {
            if (!pInstance->IsActivated()) {
                continue;
            }
            for (const auto& pService : pInstance->Services()) {
                Kelmar::VStateManager& manager = pService->Transitions().StateManager(*configuration.mpGroup);
                const std::string key = Utf8(pService->GetNamePaths());
                for (Kelmar::VState* pState : states) {
                    Kelmar::VState* pTarget = manager.GetExecutiveTransition(*pState);
                    if (pTarget == nullptr) {
                        continue;
                    }
                    facts[pState].mLeaving.push_back({{"service", key}, {"to", Utf8(pTarget->Id())}});
                    facts[pTarget].mEntering.push_back({{"service", key}, {"from", Utf8(pState->Id())}});
                    if (*pTarget->GetName(configuration.mLanguage) != L'\0' &&
                        *pState->GetName(configuration.mLanguage) != L'\0') {
                        moves.push_back(VMove{pService.get(), pState, pTarget});
                    }
                }
            }
        }
        if (Kelmar::VStateManager* pManager = configuration.HighlightManager()) {
            for (Kelmar::VState* pState : states) {
                facts[pState].mMayRun = pManager->MayBeExecuted(*pState);
            }
        }
        entry.mFacts = std::move(facts);
        entry.mMoves = std::move(moves);
        entry.mpPng = std::make_shared<const std::string>(std::move(png));
        return;
    }

    // The layout: the tool's JSON output of the same drawing.
    const std::string text = RenderFile(entry, L"json", "layout.json");
    const VJson tool = VJson::parse(text, nullptr, false);
    if (!tool.is_object()) {
        throw VRequestError(NHttpStatus::InternalError, "", "the layout tool's JSON output could not be read");
    }
    const auto [pngWidth, pngHeight] = PngSize(*entry.mpPng);
    // The tool's coordinates are points from the drawing's bottom-left
    // corner; the image adds a margin (the pad) on every side.
    double left = 0.0;
    double top = 0.0;
    const std::string box = tool.value("bb", "");
    if (std::sscanf(box.c_str(), "%lf,%*f,%*f,%lf", &left, &top) != 2) {
        left = 0.0;
        top = 0.0;
    }
    double padX = 4.0;
    double padY = 4.0;
    if (const std::string pad = tool.value("pad", ""); !pad.empty()) {
        padX = padY = std::atof(pad.c_str()) * 72.0;
        if (const std::size_t comma = pad.find(','); comma != std::string::npos) {
            padY = std::atof(pad.c_str() + comma + 1) * 72.0;
        }
    }
    const double scale = mSettings.mDpi / 72.0;
    const unsigned int language = configuration.mLanguage;

    // Nodes are named by the state's drawn name; the first state of that
    // name is the one, as for hit tests.
    std::vector<Kelmar::VState*> states;
    for (auto it = configuration.mpGroup->States().Begin(); it != configuration.mpGroup->States().End(); ++it) {
        states.push_back(&**it);
    }
    const auto stateNamed = [&](const std::string& name) -> Kelmar::VState* {
        for (Kelmar::VState* pState : states) {
            if (Utf8(pState->GetName(language)) == name) {
                return pState;
            }
        }
        return nullptr;
    };
    VJson answer;
    answer["configuration"] = entry.mName;
    answer["width"] = pngWidth;
    answer["height"] = pngHeight;
    answer["startState"] = states.empty() ? VJson(nullptr) : VJson(Utf8(states.front()->Id()));
    answer["nodes"] = VJson::array();
    std::map<long long, std::string> nodeNames;  // by the tool's node number
    bool anyStateMark = false;
    for (const VJson& object : tool.value("objects", VJson::array())) {
        if (!object.is_object() || object.contains("nodes") || !object.contains("pos")) {
            continue;  // a subgraph
        }
        const std::string name = object.value("name", "");
        nodeNames[object.value("_gvid", -1LL)] = name;
        // The compact style's mark for any state, the one node drawn as a point.
        if (object.value("shape", "") == "point") {
            anyStateMark = true;
        }
        Kelmar::VState* pState = stateNamed(name);
        double x = 0.0;
        double y = 0.0;
        if (pState == nullptr || std::sscanf(object.value("pos", "").c_str(), "%lf,%lf", &x, &y) != 2) {
            continue;
        }
        const double width = Number(object.value("width", VJson())) * mSettings.mDpi;
        const double height = Number(object.value("height", VJson())) * mSettings.mDpi;
        answer["nodes"].push_back({{"state", Utf8(pState->Id())},
                                   {"name", name},
                                   {"x", Rounded((x - left + padX) * scale - width / 2.0)},
                                   {"y", Rounded((top + padY - y) * scale - height / 2.0)},
                                   {"width", Rounded(width)},
                                   {"height", Rounded(height)}});
    }
    // The tool lists edges by their tail state, those between the same two
    // states in the order of the DOT text, which is that of entry.mMoves.
    // Each service's colour is read from its first edge (the font colour,
    // which is the one a service keeps). The compact drawing merges edges; a
    // service has the same colours in either style, handed out in the order
    // of the first walk, so they are read from the full drawing of a new
    // visualizer of the same configuration (the entry's own keeps the
    // geometry of its compact drawing for hit tests).
    VJson fullTool;
    if (configuration.mStyle == VLumivarStyle::Compact) {
        VEntry full;
        full.mConfiguration = configuration;
        full.mConfiguration.mStyle = VLumivarStyle::Full;
        full.mpVisualizer.reset(CreateLumivar(NPlatform::WideFromUtf8(mSettings.mLayoutTool).c_str(),
                                              *configuration.mpVariant, *configuration.mpGroup));
        if (full.mpVisualizer == nullptr) {
            throw VRequestError(NHttpStatus::InternalError, "", "the visualizer could not be created");
        }
        full.mpVisualizer->SetServiceColoring(configuration.mColors);
        fullTool = VJson::parse(RenderFile(full, L"json", "layout-full.json"), nullptr, false);
        if (!fullTool.is_object()) {
            throw VRequestError(NHttpStatus::InternalError, "", "the layout tool's JSON output could not be read");
        }
        nodeNames.clear();
        for (const VJson& object : fullTool.value("objects", VJson::array())) {
            if (object.is_object() && !object.contains("nodes")) {
                nodeNames[object.value("_gvid", -1LL)] = object.value("name", "");
            }
        }
    }
    const VJson edges = (fullTool.is_object() ? fullTool : tool).value("edges", VJson::array());
    std::map<std::pair<std::string, std::string>, std::vector<const VJson*>> edgesBetween;
    for (const VJson& edge : edges) {
        if (edge.is_object()) {
            edgesBetween[{nodeNames[edge.value("tail", -1LL)], nodeNames[edge.value("head", -1LL)]}].push_back(&edge);
        }
    }
    std::map<std::pair<std::string, std::string>, std::size_t> used;
    std::vector<const VJson*> edgeOfMove;
    for (const VMove& move : entry.mMoves) {
        const std::pair<std::string, std::string> ends{Utf8(move.mpFrom->GetName(language)),
                                                       Utf8(move.mpTo->GetName(language))};
        const std::vector<const VJson*>& between = edgesBetween[ends];
        const std::size_t index = used[ends]++;
        edgeOfMove.push_back(index < between.size() ? between[index] : nullptr);
    }
    answer["services"] = VJson::array();
    std::vector<const Kelmar::VService*> listed;
    for (std::size_t i = 0; i < entry.mMoves.size(); ++i) {
        const Kelmar::VService* pService = entry.mMoves[i].mpService;
        if (std::find(listed.begin(), listed.end(), pService) != listed.end()) {
            continue;
        }
        listed.push_back(pService);
        VJson color = nullptr;
        if (edgeOfMove[i] != nullptr) {
            color = edgeOfMove[i]->value("fontcolor", edgeOfMove[i]->value("color", VJson()));
        }
        answer["services"].push_back(
            {{"key", Utf8(pService->GetNamePaths())}, {"name", Utf8(pService->GetName(language))}, {"color", color}});
    }
    answer["style"] = std::string(NOptionValues::StyleName(configuration.mStyle));
    answer["anyStateMark"] = anyStateMark;
    answer["highlight"] =
        configuration.mpHighlight != nullptr ? VJson(Utf8(configuration.mpHighlight->GetNamePaths())) : VJson(nullptr);
    answer["grayStates"] = VJson::array();
    for (Kelmar::VState* pState : states) {
        const VJson& mayRun = entry.mFacts[pState].mMayRun;
        if (mayRun.is_boolean() && !mayRun.get<bool>()) {
            answer["grayStates"].push_back(Utf8(pState->Id()));
        }
    }
    entry.mpLayout = std::make_shared<const std::string>(Dump(answer));
}

VImageAnswer VExplorer::Image(const VQueryParams& params) {
    const VQuery query(params, kImageParams);
    const VConfiguration configuration = Resolve(query);
    const std::string format = query.Optional("format").value_or("png");
    if (format != "png" && format != "svg") {
        throw VRequestError(NHttpStatus::BadRequest, "format", "format: expected png or svg, got '" + format + "'");
    }
    VImageAnswer answer;
    answer.mDownload = query.Flag("download");
    const std::shared_ptr<VEntry> pEntry = Entry(configuration);
    answer.mConfiguration = pEntry->mName;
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
    return *Drawn(*Entry(configuration), VProduct::Layout);
}

std::string VExplorer::At(const VQueryParams& params) {
    const VQuery query(params, kAtParams);
    const VConfiguration configuration = Resolve(query);
    const int x = query.Integer("x", -MaxPixel, MaxPixel);
    const int y = query.Integer("y", -MaxPixel, MaxPixel);

    const std::shared_ptr<VEntry> pEntry = Entry(configuration);
    Drawn(*pEntry, VProduct::Png);
    const std::shared_lock<std::shared_mutex> reading(pEntry->mDrawing);
    const Kelmar::VState* pState = pEntry->mpVisualizer->GetStateAt(x, y);
    VJson answer;
    answer["configuration"] = pEntry->mName;
    answer["state"] = nullptr;
    answer["leaving"] = VJson::array();
    answer["entering"] = VJson::array();
    answer["mayRun"] = nullptr;
    const auto facts = pState != nullptr ? pEntry->mFacts.find(pState) : pEntry->mFacts.end();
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
    return mRenderCount.load();
}

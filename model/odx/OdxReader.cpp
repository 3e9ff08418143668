#include "model/odx/OdxReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "model/odx/OdxError.h"
#include "platform/Unicode.h"

namespace Kelmar::NOdx {

namespace {

using Node = pugi::xml_node;

// Hashes the address of the element a node refers to, which is also what pugi compares for
// equality, so two handles to one element are one key. Such keys are good only while the tree
// lives: no look-up by node may come after Read has reset the XML.
struct VNodeHash {
    std::size_t operator()(const Node& node) const { return std::hash<const void*>()(node.internal_object()); }
};
template <class T>
using NodeMap = std::unordered_map<Node, T, VNodeHash>;

// An element as read for one ECU.
using EcuKey = std::pair<Node, std::size_t>;
// One element read for ECU 0 and for ECU 1 gives two keys, whose hashes differ by one.
struct VEcuKeyHash {
    std::size_t operator()(const EcuKey& key) const { return VNodeHash()(key.first) * 31 + key.second; }
};
template <class T>
using EcuNodeMap = std::unordered_map<EcuKey, T, VEcuKeyHash>;

// Deeper inheritance than this is refused: no real description comes near it,
// and the walk over it recurses.
constexpr int kMaxInheritanceDepth = 1000;

// The layers a variant may inherit from, and the two kinds that are drawn.
const std::initializer_list<const char*> kLayerKinds = {"PROTOCOL", "FUNCTIONAL-GROUP", "BASE-VARIANT",
                                                        "ECU-SHARED-DATA", "ECU-VARIANT"};
// Each pair is a list element and the element it holds.
const char* const kLayerLists[][2] = {{"PROTOCOLS", "PROTOCOL"},
                                      {"FUNCTIONAL-GROUPS", "FUNCTIONAL-GROUP"},
                                      {"ECU-SHARED-DATAS", "ECU-SHARED-DATA"},
                                      {"BASE-VARIANTS", "BASE-VARIANT"},
                                      {"ECU-VARIANTS", "ECU-VARIANT"}};

// An empty node has the name "" in pugi, so a missing element is simply of no kind asked for here.
bool Is(const Node& node, const char* pName) {
    return std::strcmp(node.name(), pName) == 0;
}

// Returns a part of the text it is given, not a copy; text of blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A missing child and an empty one both read as "". The view points into the element tree, so
// whatever must outlive the tree has to be copied out of it, as PrepareVariants does.
std::string_view ChildText(const Node& node, const char* pChild) {
    return Trim(node.child_value(pChild));
}

std::string_view ShortName(const Node& node) {
    return ChildText(node, "SHORT-NAME");
}

std::wstring Wide(std::string_view text) {
    return NPlatform::WideFromUtf8(text);
}

// LONG-NAME, else SHORT-NAME.
VName DisplayName(const Node& node) {
    // A LONG-NAME of blanks is trimmed to nothing and counts as missing.
    const std::string_view longName = ChildText(node, "LONG-NAME");
    return VName(Wide(longName.empty() ? ShortName(node) : longName));
}

// Text quoted for a one-line message.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    quoted += '"';
    return quoted;
}

// Whether the element has a SHORT-NAME, which ODX puts first: only the first
// element child is looked at, so that a list of many layers or services is
// not scanned for one.
bool HasShortName(const Node& node) {
    Node first = node.first_child();
    while (first && first.type() != pugi::node_element) {
        first = first.next_sibling();
    }
    return first && Is(first, "SHORT-NAME");
}

// The element's own step in its path: its name with its ID, else its
// SHORT-NAME, else its position among siblings of its name.
std::string Step(const Node& node) {
    std::string step = node.name();
    if (const pugi::xml_attribute id = node.attribute("ID")) {
        step += "[@ID='" + Quoted(id.value()).substr(1);
        step.back() = '\'';
        step += ']';
    } else if (HasShortName(node)) {
        step += "[SHORT-NAME='" + Quoted(ShortName(node)).substr(1);
        step.back() = '\'';
        step += ']';
    } else {
        int position = 0;
        int count = 0;
        for (const Node sibling : node.parent().children(node.name())) {
            ++count;
            if (sibling == node) {
                position = count;
            }
        }
        if (count > 1) {
            step += "[" + std::to_string(position) + "]";
        }
    }
    return step;
}

// The element as an XPath-like path from the document's root.
std::string Path(Node node) {
    std::vector<std::string> steps;
    for (; node && node.type() == pugi::node_element; node = node.parent()) {
        steps.push_back(Step(node));
    }
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        path += "/" + *step;
    }
    return path;
}

// The number must be the whole text: "12a" stops early and gives nothing, as do empty text, a
// leading blank or "+", and a value beyond the range of T. A minus sign is taken for signed types
// only, and a "0x" is not understood even in base 16, so CodedNumber cuts it off first.
template <class T>
std::optional<T> ParseNumber(std::string_view text, int base = 10) {
    T value{};
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, value, base);
    if (text.empty() || error != std::errc() || pStop != pEnd) {
        return std::nullopt;
    }
    return value;
}

// Windows language ids of the language tags descriptions use.
const std::map<std::string, unsigned int> kLanguageIds = {{"ar-sa", 1025},
                                                          {"bg-bg", 1026},
                                                          {"cs-cz", 1029},
                                                          {"da-dk", 1030},
                                                          {"de-at", 3079},
                                                          {"de-ch", 2055},
                                                          {"de-de", 1031},
                                                          {"el-gr", 1032},
                                                          {"en-au", 3081},
                                                          {"en-ca", 4105},
                                                          {"en-gb", 2057},
                                                          {"en-us", 1033},
                                                          {"es-es", 3082},
                                                          {"es-mx", 2058},
                                                          {"et-ee", 1061},
                                                          {"fi-fi", 1035},
                                                          {"fr-be", 2060},
                                                          {"fr-ca", 3084},
                                                          {"fr-ch", 4108},
                                                          {"fr-fr", 1036},
                                                          {"he-il", 1037},
                                                          {"hr-hr", 1050},
                                                          {"hu-hu", 1038},
                                                          {"it-it", 1040},
                                                          {"ja-jp", 1041},
                                                          {"ko-kr", 1042},
                                                          {"lt-lt", 1063},
                                                          {"lv-lv", 1062},
                                                          {"nb-no", 1044},
                                                          {"nl-be", 2067},
                                                          {"nl-nl", 1043},
                                                          {"pl-pl", 1045},
                                                          {"pt-br", 1046},
                                                          {"pt-pt", 2070},
                                                          {"ro-ro", 1048},
                                                          {"ru-ru", 1049},
                                                          {"sk-sk", 1051},
                                                          {"sl-si", 1060},
                                                          {"sr-rs", 9242},
                                                          {"sv-se", 1053},
                                                          {"th-th", 1054},
                                                          {"tr-tr", 1055},
                                                          {"uk-ua", 1058},
                                                          {"zh-cn", 2052},
                                                          {"zh-tw", 1028},
                                                          // A bare language stands for its main country.
                                                          {"cs", 1029},
                                                          {"da", 1030},
                                                          {"de", 1031},
                                                          {"el", 1032},
                                                          {"en", 1033},
                                                          {"es", 3082},
                                                          {"fi", 1035},
                                                          {"fr", 1036},
                                                          {"hu", 1038},
                                                          {"it", 1040},
                                                          {"ja", 1041},
                                                          {"ko", 1042},
                                                          {"nl", 1043},
                                                          {"pl", 1045},
                                                          {"pt", 2070},
                                                          {"ru", 1049},
                                                          {"sv", 1053},
                                                          {"tr", 1055},
                                                          {"zh", 2052}};

// Stands in for a language tag that LanguageId does not know, and for a description that names no
// language at all.
constexpr unsigned int kEnglishUs = 1033;

// What the languages of kLanguageIds call themselves, by their primary tag.
const std::map<std::string, const char*> kLanguageNames = {
    {"ar", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
    {"bg", "\u0411\u044A\u043B\u0433\u0430\u0440\u0441\u043A\u0438"},
    {"cs", "\u010Ce\u0161tina"},
    {"da", "Dansk"},
    {"de", "Deutsch"},
    {"el", "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
    {"en", "English"},
    {"es", "Espa\u00F1ol"},
    {"et", "Eesti"},
    {"fi", "Suomi"},
    {"fr", "Fran\u00E7ais"},
    {"he", "\u05E2\u05D1\u05E8\u05D9\u05EA"},
    {"hr", "Hrvatski"},
    {"hu", "Magyar"},
    {"it", "Italiano"},
    {"ja", "\u65E5\u672C\u8A9E"},
    {"ko", "\uD55C\uAD6D\uC5B4"},
    {"lt", "Lietuvi\u0173"},
    {"lv", "Latvie\u0161u"},
    {"nb", "Norsk bokm\u00E5l"},
    {"nl", "Nederlands"},
    {"pl", "Polski"},
    {"pt", "Portugu\u00EAs"},
    {"ro", "Rom\u00E2n\u0103"},
    {"ru", "\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
    {"sk", "Sloven\u010Dina"},
    {"sl", "Sloven\u0161\u010Dina"},
    {"sr", "\u0421\u0440\u043F\u0441\u043A\u0438"},
    {"sv", "Svenska"},
    {"th", "\u0E44\u0E17\u0E22"},
    {"tr", "T\u00FCrk\u00E7e"},
    {"uk", "\u0423\u043A\u0440\u0430\u0457\u043D\u0441\u044C\u043A\u0430"},
    {"zh", "\u4E2D\u6587"}};

// The name the tag's language calls itself; an unknown one by its tag.
std::wstring LanguageName(std::string_view tag) {
    // The part before the first "-" or "_" decides, in lower case: "de_AT" is looked up as "de"
    // and gives "Deutsch".
    std::string primary(tag.substr(0, tag.find_first_of("-_")));
    for (char& c : primary) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto found = kLanguageNames.find(primary);
    return NPlatform::WideFromUtf8(found == kLanguageNames.end() ? tag : std::string_view(found->second));
}

// The whole tag must match an entry once it is in lower case with "-" for "_": "de_DE" becomes
// "de-de" and gives 1031. A region the table lacks, as in "de-lu", gives nothing, although the
// bare "de" has an entry.
std::optional<unsigned int> LanguageId(std::string_view tag) {
    std::string key(tag);
    for (char& c : key) {
        c = c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto found = kLanguageIds.find(key);
    return found == kLanguageIds.end() ? std::nullopt : std::optional<unsigned int>(found->second);
}

struct VOdxContainer {
    Node node;
    const VOdxFile* pFile = nullptr;
    std::string_view shortName;
    std::unordered_map<std::string_view, Node> ids;
    // Every element of an ID given more than once, in document order.
    std::unordered_map<std::string_view, std::vector<Node>> repeatedIds;
};

struct VLayer;

// An object a layer defines or inherits by SHORT-NAME (a DIAG-SERVICE or
// SINGLE-ECU-JOB, or a STATE-CHART), with the container its references
// resolve in and the layer that defines it.
struct VCommRef {
    Node node;
    VOdxContainer* pContainer = nullptr;
    bool service = false;
    const VLayer* pOwner = nullptr;
};

// What a layer sees of one kind of object, in the order it sees them.
struct VSeen {
    std::vector<VCommRef> items;
    std::unordered_map<std::string_view, std::size_t> byName;
    // The rank of the layer type each inherited item came from; own items 6.
    std::vector<int> ranks;
};

struct VServiceData;

// What building a variant needs of its layer, taken while the XML is there.
struct VVariantData {
    std::string name;  // SHORT-NAME
    std::wstring id;
    VName displayName;
    std::string path;                           // of its element, for messages
    std::vector<const VServiceData*> services;  // those drawn, in the order seen
    std::vector<VStateGroup*> groups;           // of the charts it sees
    VSourceLocation location;                   // only when the reader notes where objects stand
};

struct VLayer {
    Node node;
    VOdxContainer* pContainer = nullptr;
    bool drawn = false;  // a base or ECU variant
    std::optional<VVariantData> variant;
    enum class VProgress { Open, Resolving, Done } progress = VProgress::Open;
    VSeen comms;   // services and jobs
    VSeen charts;  // state charts
};

// A STATE-TRANSITION as it stands in one ECU. A chart that two ECUs inherit gives two of these for
// the same element, each with the group and the states of its own ECU.
struct VChartTransition {
    VStateGroup* pGroup = nullptr;
    VState* pFrom = nullptr;
    VState* pTo = nullptr;
    Node chart;
};

// What a DIAG-SERVICE becomes, the same in every variant that sees it.
struct VServiceData {
    std::wstring classId;
    VName className;
    std::wstring instanceId;
    VName instanceName;
    std::wstring serviceId;
    VName serviceName;
    VProtocolService* pProtocol = nullptr;
    std::vector<const VChartTransition*> transitions;
    // Further transitions from a state one of `transitions` leaves, each
    // with the condition it is taken on (empty without one).
    std::vector<std::pair<const VChartTransition*, std::wstring>> alternatives;
    std::vector<std::pair<VStateGroup*, VState*>> preconditions;
    // Where the service, its request, each transition and each precondition
    // stand; only when the reader notes that.
    struct VSources {
        VSourceLocation service;
        VSourceLocation request;
        std::vector<VSourceLocation> transitions;
        std::vector<VSourceLocation> alternatives;
        std::vector<VSourceLocation> preconditions;
    };
    std::unique_ptr<VSources> pSources;
};

// Where a service's references lead for one variant: each
// STATE-TRANSITION-REF and PRE-CONDITION-STATE-REF with the element it
// names, those into charts the variant does not see left out.
struct VResolvedRefs {
    std::vector<std::pair<Node, Node>> transitions;
    std::vector<std::pair<Node, Node>> preconditions;
};

// The two kinds of layer that are drawn.
bool IsVariant(const VLayer& layer) {
    return Is(layer.node, "BASE-VARIANT") || Is(layer.node, "ECU-VARIANT");
}

class VReader {
public:
    VReader(const std::vector<VOdxFile*>& files, std::size_t maxServices, std::size_t maxLayers, VSourceMap* pSources)
        : mFiles(files), mMaxServices(maxServices), mMaxLayers(maxLayers), mpSources(pSources) {}

    VOdxOutcome Read() {
        mpDoc = std::make_unique<VEcuDoc>();
        for (const VOdxFile* pFile : mFiles) {
            for (const Node container : pFile->xml.document_element().children("DIAG-LAYER-CONTAINER")) {
                AddContainer(container, *pFile);
            }
        }
        CheckLayers();
        ReadLanguages();
        AssignEcus();
        CountServices();
        PrepareVariants();
        // The variants are built from what was taken of the XML, which would
        // otherwise take its memory beside the document's.
        mPaths.clear();
        for (VOdxFile* pFile : mFiles) {
            pFile->xml.reset();
            std::string().swap(pFile->text);
        }
        for (const auto& pContainer : mContainers) {
            for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
                if (pLayer->drawn) {
                    ReadVariant(*pLayer);
                }
            }
        }
        return VOdxOutcome{std::move(mpDoc), std::move(mWarnings)};
    }

private:
    [[noreturn]] static void Fail(const Node& at, const VOdxContainer& container, const std::string& message,
                                  VLoadLimit limit = VLoadLimit::None) {
        throw VOdxError(container.pFile->name, Path(at), message, limit);
    }

    // Each warning once, though several ECUs or variants meet its cause.
    void Warn(const VOdxContainer& container, const std::string& message) {
        std::string warning = container.pFile->name + ": warning: " + message;
        // The set tells whether the text is new; the vector keeps the warnings in the order they
        // arose.
        if (mWarned.insert(warning).second) {
            mWarnings.push_back(std::move(warning));
        }
    }

    // The file, line and path of an element of one of the files read, while
    // their XML is there.
    VSourceLocation Location(const Node& node) const {
        for (const VOdxFile* pFile : mFiles) {
            if (node.root() != pFile->xml) {
                continue;
            }
            const std::ptrdiff_t offset = node.offset_debug();
            const std::vector<std::size_t>& starts = pFile->lineStarts;
            std::size_t line = 0;
            if (offset >= 0 && !starts.empty()) {
                line = static_cast<std::size_t>(
                    std::upper_bound(starts.begin(), starts.end(), static_cast<std::size_t>(offset)) - starts.begin());
            }
            return VSourceLocation{pFile->name, line, CachedPath(node)};
        }
        return VSourceLocation{"", 0, CachedPath(node)};
    }

    // Path(node) from its parent's path, each element's step found once:
    // finding a step reads the element's children, and the elements located
    // share their ancestors.
    const std::string& CachedPath(const Node& node) const {
        const auto found = mPaths.find(node.internal_object());
        if (found != mPaths.end()) {
            return found->second;
        }
        const Node parent = node.parent();
        std::string path = parent && parent.type() == pugi::node_element ? CachedPath(parent) : std::string();
        path += "/" + Step(node);
        return mPaths.emplace(node.internal_object(), std::move(path)).first->second;
    }

    // Does nothing without a source map, which spares the search for the file and the building of
    // the path.
    void Locate(const void* pObject, const Node& node) {
        if (mpSources) {
            mpSources->Add(pObject, Location(node));
        }
    }

    static std::string_view RequiredShortName(const Node& node, const VOdxContainer& container) {
        const std::string_view name = ShortName(node);
        if (name.empty()) {
            Fail(node, container, "missing SHORT-NAME");
        }
        return name;
    }

    // A SHORT-NAME that becomes part of a service's key, where "." separates
    // the parts.
    static std::wstring KeyPart(const Node& node, const VOdxContainer& container) {
        const std::string_view name = RequiredShortName(node, container);
        // Were dots let through, parts "A.B" and "C" would give the same key as "A" and "B.C".
        if (name.find('.') != std::string_view::npos) {
            Fail(node, container,
                 "SHORT-NAME " + Quoted(name) + " holds a \".\", which separates the parts of a service's key");
        }
        return Wide(name);
    }

    void AddContainer(const Node& node, const VOdxFile& file) {
        auto container = std::make_unique<VOdxContainer>();
        container->node = node;
        container->pFile = &file;
        container->shortName = ShortName(node);
        IndexIds(*container);
        VOdxContainer* pContainer = container.get();
        mContainers.push_back(std::move(container));
        if (const auto [kept, added] = mContainersByName.emplace(pContainer->shortName, pContainer); !added) {
            mRepeatedNames.emplace(std::pair{kept->second, pContainer->shortName}, pContainer);
        }
        std::vector<VLayer*>& layers = mLayersOf[pContainer];
        for (const Node child : node.children()) {
            for (const auto& list : kLayerLists) {
                if (!Is(child, list[0])) {
                    continue;
                }
                for (const Node layerNode : child.children(list[1])) {
                    if (mLayers.size() == mMaxLayers) {
                        Fail(layerNode, *pContainer,
                             "the description has more than " + std::to_string(mMaxLayers) +
                                 " layers, the limit of the load; the file is not read",
                             VLoadLimit::Layers);
                    }
                    auto layer = std::make_unique<VLayer>();
                    layer->node = layerNode;
                    layer->pContainer = pContainer;
                    layer->drawn = Is(layerNode, "BASE-VARIANT") || Is(layerNode, "ECU-VARIANT");
                    layers.push_back(layer.get());
                    const std::string_view layerName = ShortName(layerNode);
                    if (const auto [kept, added] = mLayersByName.emplace(layerName, pContainer);
                        !added && kept->second != pContainer) {
                        mRepeatedNames.emplace(std::pair{kept->second, layerName}, pContainer);
                    }
                    mLayers.emplace(layerNode, std::move(layer));
                }
            }
        }
    }

    // Every element with an ID in the container, found without recursion,
    // then indexed at once in a table of their number.
    static void IndexIds(VOdxContainer& container) {
        std::vector<std::pair<std::string_view, Node>> found;
        Node node = container.node.first_child();
        while (node) {
            if (const pugi::xml_attribute id = node.attribute("ID")) {
                found.emplace_back(id.value(), node);
            }
            if (const Node child = node.first_child()) {
                node = child;
                continue;
            }
            while (node != container.node && !node.next_sibling()) {
                node = node.parent();
            }
            if (node == container.node) {
                break;
            }
            node = node.next_sibling();
        }
        container.ids.reserve(found.size());
        for (const auto& [id, element] : found) {
            if (const auto [first, added] = container.ids.emplace(id, element); !added) {
                std::vector<Node>& all = container.repeatedIds[id];
                if (all.empty()) {
                    all.push_back(first->second);
                }
                all.push_back(element);
            }
        }
    }

    // The element an ODX link (ID-REF, with DOCREF naming another container or
    // a layer in one) points at, which must be of one of `kinds`. Without a
    // DOCREF the ID is looked up in the link's container, then in the
    // containers of the layers its layer imports (IMPORT-REFS). An ID given
    // to several elements resolves for `pVariant`, when given, to the one in
    // the variant's own layer, else in the nearest layer it inherits, else
    // to any when they are alike; otherwise it is refused.
    Node Resolve(const Node& link, VOdxContainer& from, std::initializer_list<const char*> kinds,
                 VOdxContainer** ppTarget = nullptr, const VLayer* pVariant = nullptr) {
        const std::string_view idRef = link.attribute("ID-REF").value();
        if (idRef.empty()) {
            Fail(link, from, "missing ID-REF");
        }
        VOdxContainer* pTarget = &from;
        std::string where;
        const pugi::xml_attribute docRef = link.attribute("DOCREF");
        if (docRef) {
            const std::string_view name = docRef.value();
            const std::string_view docType = link.attribute("DOCTYPE").value();
            pTarget = nullptr;
            if (docType != "LAYER") {
                const auto found = mContainersByName.find(name);
                pTarget = found == mContainersByName.end() ? nullptr : found->second;
            }
            if (!pTarget && docType != "CONTAINER") {
                const auto found = mLayersByName.find(name);
                pTarget = found == mLayersByName.end() ? nullptr : found->second;
            }
            if (!pTarget) {
                Fail(link, from, "DOCREF " + Quoted(name) + " names no container or layer of the description");
            }
            if (const auto repeated = mRepeatedNames.find({pTarget, name}); repeated != mRepeatedNames.end()) {
                Fail(link, from,
                     "DOCREF " + Quoted(name) + " is ambiguous: " + pTarget->pFile->name + " and " +
                         repeated->second->pFile->name + " both hold a container or layer of that SHORT-NAME");
            }
            where = " in container " + Quoted(pTarget->shortName);
        }
        auto found = pTarget->ids.find(idRef);
        if (found == pTarget->ids.end() && !docRef) {
            if (VOdxContainer* pImported = ImportedHolder(link, from, idRef)) {
                pTarget = pImported;
                found = pTarget->ids.find(idRef);
            }
        }
        if (found == pTarget->ids.end()) {
            Fail(link, from, "ID-REF " + Quoted(idRef) + " does not resolve" + where);
        }
        Node target = found->second;
        if (const auto repeated = pTarget->repeatedIds.find(idRef); repeated != pTarget->repeatedIds.end()) {
            target = Repeated(link, from, idRef, repeated->second, kinds, pVariant);
        }
        std::string expected;
        for (const char* pKind : kinds) {
            if (Is(target, pKind)) {
                if (ppTarget) {
                    *ppTarget = pTarget;
                }
                return target;
            }
            expected += (expected.empty() ? "" : " or ") + std::string(pKind);
        }
        Fail(link, from, "ID-REF " + Quoted(idRef) + " names a " + target.name() + ", not a " + expected);
    }

    // The layer element a node stands in, or null.
    const VLayer* LayerOf(Node node) const {
        for (; node; node = node.parent()) {
            if (const auto found = mLayers.find(node); found != mLayers.end()) {
                return found->second.get();
            }
        }
        return nullptr;
    }

    // The container of a layer the link's layer imports that holds the ID,
    // or null; searched after the link's own container.
    VOdxContainer* ImportedHolder(const Node& link, VOdxContainer& from, std::string_view idRef) {
        const VLayer* pLayer = LayerOf(link);
        if (!pLayer || mImporting) {
            return nullptr;
        }
        // An IMPORT-REF itself resolves without imports.
        mImporting = true;
        VOdxContainer* pHolder = nullptr;
        try {
            for (const Node importRef : pLayer->node.child("IMPORT-REFS").children("IMPORT-REF")) {
                VOdxContainer* pImported = nullptr;
                Resolve(importRef, from, kLayerKinds, &pImported);
                if (pImported && pImported->ids.count(idRef) != 0) {
                    pHolder = pImported;
                    break;
                }
            }
        } catch (...) {
            mImporting = false;
            throw;
        }
        mImporting = false;
        return pHolder;
    }

    // Elements that cannot be told apart by what a chart takes of them: of
    // one kind and SHORT-NAME, transitions also of one source and target.
    static bool Alike(const Node& first, const Node& second) {
        if (std::strcmp(first.name(), second.name()) != 0 || ShortName(first) != ShortName(second)) {
            return false;
        }
        for (const char* pEnd : {"SOURCE-SNREF", "TARGET-SNREF"}) {
            if (std::string_view(first.child(pEnd).attribute("SHORT-NAME").value()) !=
                second.child(pEnd).attribute("SHORT-NAME").value()) {
                return false;
            }
        }
        return true;
    }

    // The layers a variant inherits, each with its distance (the variant
    // itself 0), found once per variant that needs them.
    const std::unordered_map<const VLayer*, int>& Distances(const VLayer& variant) {
        auto [entry, added] = mDistances.try_emplace(&variant);
        if (!added) {
            return entry->second;
        }
        std::unordered_map<const VLayer*, int>& distances = entry->second;
        distances.emplace(&variant, 0);
        std::vector<const VLayer*> level{&variant};
        for (int distance = 1; !level.empty(); ++distance) {
            std::vector<const VLayer*> next;
            for (const VLayer* pLayer : level) {
                for (const auto& [pParent, ref] : ParentsOf(*pLayer)) {
                    if (distances.emplace(pParent, distance).second) {
                        next.push_back(pParent);
                    }
                }
            }
            level = std::move(next);
        }
        return distances;
    }

    // Which of the elements sharing an ID a link means (see Resolve).
    Node Repeated(const Node& link, VOdxContainer& from, std::string_view idRef, const std::vector<Node>& all,
                  std::initializer_list<const char*> kinds, const VLayer* pVariant) {
        std::vector<Node> candidates;
        for (const Node& node : all) {
            if (std::any_of(kinds.begin(), kinds.end(), [&](const char* pKind) { return Is(node, pKind); })) {
                candidates.push_back(node);
            }
        }
        if (candidates.empty()) {
            candidates = all;
        }
        const auto names = [](const std::vector<Node>& nodes) {
            std::string text;
            for (const Node& node : nodes) {
                text += (text.empty() ? "" : " and ") + Path(node);
            }
            return text;
        };
        std::vector<Node> nearest;
        if (pVariant) {
            const std::unordered_map<const VLayer*, int>& distances = Distances(*pVariant);
            int best = -1;
            for (const Node& node : candidates) {
                const auto found = distances.find(LayerOf(node));
                if (found == distances.end() || (best >= 0 && found->second > best)) {
                    continue;
                }
                if (found->second != best) {
                    nearest.clear();
                    best = found->second;
                }
                nearest.push_back(node);
            }
        }
        const std::vector<Node>& chosen = nearest.empty() ? candidates : nearest;
        for (const Node& node : chosen) {
            if (!Alike(node, chosen.front())) {
                Fail(link, from, "ID-REF " + Quoted(idRef) + " is ambiguous: " + names(chosen) + " have that ID");
            }
        }
        if (!pVariant) {
            Fail(link, from, "ID-REF " + Quoted(idRef) + " is ambiguous: " + names(chosen) + " have that ID");
        }
        std::string layers;
        for (const Node& node : all) {
            const VLayer* pHolder = LayerOf(node);
            layers += (layers.empty() ? "" : ", ") + Quoted(pHolder ? ShortName(pHolder->node) : std::string_view());
        }
        Warn(from, "ID-REF " + Quoted(idRef) + " names " + std::to_string(all.size()) + " elements, in layers " +
                       layers +
                       "; each variant takes the one of its own layer or of the nearest layer it inherits, else the "
                       "first of them, as they are alike");
        return chosen.front();
    }

    // Each container's language, by the name it calls itself and its tag.
    // The default is the language of the first variant's own container, that
    // of another container (such as the protocol's) only where it has none.
    void ReadLanguages() {
        VLanguageSet& languages = mpDoc->Languages();
        std::unordered_map<const VOdxContainer*, unsigned int> languageOf;
        for (const auto& pContainer : mContainers) {
            const std::string_view tag = ChildText(pContainer->node.child("ADMIN-DATA"), "LANGUAGE");
            if (tag.empty()) {
                // Such a container adds no language and has no entry in languageOf, which the
                // choice of the default below must allow for.
                continue;
            }
            std::optional<unsigned int> id = LanguageId(tag);
            if (!id) {
                Warn(*pContainer,
                     "language " + Quoted(tag) + " is not known; taken as " + std::to_string(kEnglishUs) + " (en-US)");
                id = kEnglishUs;
            }
            languages.Add(*id, LanguageName(tag), Wide(tag));
            languageOf.emplace(pContainer.get(), *id);
        }
        // No container named a language, so the set gets en-US rather than staying empty.
        if (languages.All().empty()) {
            languages.Add(kEnglishUs, LanguageName("en-US"), L"en-US");
        }
        for (const auto& pContainer : mContainers) {
            const std::vector<VLayer*>& layers = mLayersOf[pContainer.get()];
            // The search for the default ends at the first container that holds a variant. When
            // that one has no language, SetDefault is not called and the set keeps the default it
            // already has.
            const bool holdsVariant =
                std::any_of(layers.begin(), layers.end(), [](const VLayer* pLayer) { return IsVariant(*pLayer); });
            if (holdsVariant) {
                if (const auto found = languageOf.find(pContainer.get()); found != languageOf.end()) {
                    languages.SetDefault(found->second);
                }
                break;
            }
        }
    }

    // The layers a layer's PARENT-REFS name, each with its reference, found
    // once per layer.
    const std::vector<std::pair<VLayer*, Node>>& ParentsOf(const VLayer& layer) {
        auto [entry, added] = mParentsOf.try_emplace(&layer);
        if (added) {
            for (const Node parentRef : layer.node.child("PARENT-REFS").children("PARENT-REF")) {
                const auto found = mLayers.find(Resolve(parentRef, *layer.pContainer, kLayerKinds));
                if (found == mLayers.end()) {
                    Fail(parentRef, *layer.pContainer,
                         "PARENT-REF names a layer outside the layer lists of its container");
                }
                entry->second.emplace_back(found->second.get(), parentRef);
            }
        }
        return entry->second;
    }

    // Before any inheritance is resolved: every layer's PARENT-REFS name
    // layers, none inherits from itself, and no chain of them is deeper than
    // the reader follows. Each layer is visited once, without recursion.
    void CheckLayers() {
        std::unordered_map<const VLayer*, int> depth;  // -1 while on the walk's path
        for (const auto& pContainer : mContainers) {
            for (VLayer* pStart : mLayersOf[pContainer.get()]) {
                if (depth.count(pStart) != 0) {
                    continue;
                }
                std::vector<std::pair<VLayer*, std::size_t>> path{{pStart, 0}};
                depth[pStart] = -1;
                while (!path.empty()) {
                    auto& [pLayer, next] = path.back();
                    const std::vector<std::pair<VLayer*, Node>>& parents = ParentsOf(*pLayer);
                    if (next < parents.size()) {
                        VLayer* pParent = parents[next++].first;
                        const auto [known, added] = depth.try_emplace(pParent, -1);
                        if (added) {
                            path.emplace_back(pParent, 0);
                        } else if (known->second < 0) {
                            Fail(pParent->node, *pParent->pContainer,
                                 "the layer inherits from itself through PARENT-REFS");
                        }
                        continue;
                    }
                    int deepest = 0;
                    for (const auto& [pParent, ref] : parents) {
                        deepest = std::max(deepest, depth.at(pParent) + 1);
                    }
                    if (deepest > kMaxInheritanceDepth) {
                        Fail(pLayer->node, *pLayer->pContainer,
                             "PARENT-REFS nest deeper than " + std::to_string(kMaxInheritanceDepth) + " layers");
                    }
                    depth[pLayer] = deepest;
                    path.pop_back();
                }
            }
        }
    }

    // The base variant a layer inherits first, depth first in the order of
    // the PARENT-REFS; itself for a base variant; null without one.
    const VLayer* BaseOf(const VLayer& layer) {
        if (Is(layer.node, "BASE-VARIANT")) {
            return &layer;
        }
        const auto [entry, added] = mBaseOf.try_emplace(&layer, nullptr);
        if (added) {
            for (const auto& [pParent, ref] : ParentsOf(layer)) {
                if (const VLayer* pBase = BaseOf(*pParent)) {
                    mBaseOf[&layer] = pBase;
                    return pBase;
                }
            }
        }
        return mBaseOf[&layer];
    }

    // The layers' ECUs: a base variant and the ECU variants that inherit from
    // it are one ECU, and every layer they inherit belongs to it. Without
    // several ECUs every layer belongs to the one ECU 0. Each layer is
    // visited once per ECU that inherits it.
    void AssignEcus() {
        std::vector<VLayer*> variants;
        for (const auto& pContainer : mContainers) {
            for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
                if (IsVariant(*pLayer)) {
                    variants.push_back(pLayer);
                }
            }
        }
        std::unordered_map<const VLayer*, std::size_t> ecuOfBase;
        std::vector<std::size_t> ecuOfVariant;
        for (VLayer* pVariant : variants) {
            const VLayer* pBase = BaseOf(*pVariant);
            const VLayer* pRoot = pBase ? pBase : pVariant;
            const auto [entry, added] = ecuOfBase.emplace(pRoot, mEcuNames.size());
            if (added) {
                mEcuNames.push_back(ShortName(pRoot->node));
            }
            ecuOfVariant.push_back(entry->second);
        }
        if (mEcuNames.size() < 2) {
            mEcuNames.clear();
            return;
        }
        std::set<std::pair<const VLayer*, std::size_t>> reached;
        for (std::size_t i = 0; i < variants.size(); ++i) {
            const std::size_t ecu = ecuOfVariant[i];
            mEcuOfVariant[variants[i]] = ecu;
            std::vector<VLayer*> pending{variants[i]};
            while (!pending.empty()) {
                VLayer* pLayer = pending.back();
                pending.pop_back();
                if (!reached.emplace(pLayer, ecu).second) {
                    continue;
                }
                mEcusOfLayer[pLayer].push_back(ecu);
                for (const auto& [pParent, ref] : ParentsOf(*pLayer)) {
                    pending.push_back(pParent);
                }
            }
        }
    }

    // The ECUs whose variants see the layer's charts and services.
    std::vector<std::size_t> EcusOf(const VLayer& layer) const {
        if (mEcuNames.empty()) {
            return {0};
        }
        const auto found = mEcusOfLayer.find(&layer);
        // Empty when no variant inherits the layer; its charts then give no state group.
        return found == mEcusOfLayer.end() ? std::vector<std::size_t>{} : found->second;
    }

    // A state group's id: the chart's SHORT-NAME, qualified by its ECU's base
    // variant when there are several ECUs.
    std::wstring GroupId(std::string_view chartName, std::size_t ecu) const {
        // With several ECUs, a chart "Session" seen from base variant "Door" becomes
        // "Door.Session"; with one ECU it stays "Session".
        if (mEcuNames.empty()) {
            return Wide(chartName);
        }
        return Wide(mEcuNames[ecu]) + L"." + Wide(chartName);
    }

    // A state chart: in each ECU whose variants see it, its states join the
    // state group of its SHORT-NAME, the start state first; its transitions
    // are kept for the services.
    void ReadChart(const Node& chart, const VLayer& layer,
                   const std::vector<std::pair<std::size_t, std::wstring>>& groups) {
        VOdxContainer& container = *layer.pContainer;
        const std::string_view chartName = RequiredShortName(chart, container);
        // By SHORT-NAME, each state's place in `order`, where the
        // transitions find their ends without a look-up per ECU.
        std::unordered_map<std::string_view, std::size_t> states;
        std::vector<Node> order;
        // The tables are sized once for a chart of many states.
        const auto stateNodes = chart.child("STATES").children("STATE");
        const auto stateCount = static_cast<std::size_t>(std::distance(stateNodes.begin(), stateNodes.end()));
        states.reserve(stateCount);
        order.reserve(stateCount);
        for (const Node state : stateNodes) {
            if (!states.emplace(RequiredShortName(state, container), order.size()).second) {
                Fail(state, container,
                     "chart " + Quoted(chartName) + " has two states named " + Quoted(ShortName(state)));
            }
            order.push_back(state);
        }
        // A chart without START-STATE-SNREF starts in its first state, so
        // that what it holds can still be drawn and checked.
        const Node startRef = chart.child("START-STATE-SNREF");
        std::string_view startName = order.empty() ? std::string_view() : ShortName(order.front());
        std::string missingStart;  // the message when there is none
        std::size_t startAt = 0;
        if (startRef) {
            startName = startRef.attribute("SHORT-NAME").value();
            const auto start = states.find(startName);
            if (start == states.end()) {
                Fail(startRef, container,
                     "START-STATE-SNREF " + Quoted(startName) + " names no state of chart " + Quoted(chartName));
            }
            // The start state first, the others in document order.
            startAt = start->second;
            std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(startAt),
                        order.begin() + static_cast<std::ptrdiff_t>(startAt) + 1);
        } else if (!order.empty()) {
            missingStart = "chart " + Quoted(chartName) + " of layer " + Quoted(ShortName(layer.node)) +
                           " has no START-STATE-SNREF; its first state " + Quoted(startName) + " is taken as the start";
            Warn(container, missingStart);
        }
        const auto place = [startAt](std::size_t at) { return at < startAt ? at + 1 : at == startAt ? 0 : at; };

        struct VEnds {
            Node transition;
            std::size_t from;  // places in `order`
            std::size_t to;
        };
        std::vector<VEnds> transitions;
        const auto transitionNodes = chart.child("STATE-TRANSITIONS").children("STATE-TRANSITION");
        transitions.reserve(static_cast<std::size_t>(std::distance(transitionNodes.begin(), transitionNodes.end())));
        for (const Node transition : transitionNodes) {
            VEnds ends{transition, 0, 0};
            for (const auto& [pRef, pEnd] :
                 {std::pair{"SOURCE-SNREF", &ends.from}, std::pair{"TARGET-SNREF", &ends.to}}) {
                const Node ref = transition.child(pRef);
                if (!ref) {
                    Fail(transition, container, std::string("missing ") + pRef);
                }
                const std::string_view name = ref.attribute("SHORT-NAME").value();
                const auto found = states.find(name);
                if (found == states.end()) {
                    Fail(ref, container,
                         std::string(pRef) + " " + Quoted(name) + " names no state of chart " + Quoted(chartName));
                }
                *pEnd = place(found->second);
            }
            transitions.push_back(ends);
        }

        // A chart a variant's own one hides is no loss; one of a layer no
        // variant inherits is.
        if (groups.empty() && layer.progress != VLayer::VProgress::Done) {
            Warn(container, "chart " + Quoted(chartName) + " of layer " + Quoted(ShortName(layer.node)) +
                                (mEcuNames.empty() ? " is passed over: no variant inherits the layer"
                                                   : " is passed over: no variant inherits the layer, so it belongs "
                                                     "to none of the ECUs"));
        }
        mStates.reserve(mStates.size() + groups.size() * order.size());
        mTransitions.reserve(mTransitions.size() + groups.size() * transitions.size());
        for (const auto& [ecu, id] : groups) {
            VStateGroup* pGroup = mpDoc->AddStateGroup(id, DisplayName(chart));
            if (!pGroup) {
                Fail(chart, container, "two state groups would have the id " + Quoted(NPlatform::Utf8FromWide(id)));
            }
            if (id != Wide(chartName)) {
                pGroup->SetSourceName(Wide(chartName));
            }
            mGroupOf.emplace(EcuKey(chart, ecu), pGroup);
            Locate(pGroup, chart);
            if (mpSources && !missingStart.empty()) {
                mpSources->AddFinding(
                    VFormatFinding{"odx-missing-start-state", true, missingStart, Location(chart), pGroup});
            }
            std::vector<VState*> created;
            created.reserve(order.size());
            for (const Node& state : order) {
                const std::wstring id = Wide(ShortName(state));
                VState* pState = pGroup->States().Find(id);
                if (!pState) {
                    pState = pGroup->AddState(id, DisplayName(state));
                    Locate(pState, state);
                }
                created.push_back(pState);
                mStates.emplace(EcuKey(state, ecu), pState);
            }
            for (const VEnds& ends : transitions) {
                mTransitions.emplace(EcuKey(ends.transition, ecu),
                                     VChartTransition{pGroup, created[ends.from], created[ends.to], chart});
            }
        }
    }

    // The rank of a layer type in value inheritance: an object of a parent
    // of a higher rank hides one of the same SHORT-NAME of a lower one.
    static int Rank(const Node& layer) {
        static constexpr std::pair<const char*, int> kRanks[] = {
            {"ECU-SHARED-DATA", 5}, {"ECU-VARIANT", 4}, {"BASE-VARIANT", 3}, {"FUNCTIONAL-GROUP", 2}, {"PROTOCOL", 1}};
        for (const auto& [pName, rank] : kRanks) {
            if (Is(layer, pName)) {
                return rank;
            }
        }
        return 0;
    }
    static constexpr int kOwnRank = 6;

    // Value inheritance, the one rule for every kind of object a layer sees
    // by SHORT-NAME: the layer's own objects hide inherited ones of their
    // name; among the parents the higher-ranked layer type wins; two parents
    // of one rank offering different objects of a name the layer does not
    // define itself is a conflict the file must not have. `excluded` holds,
    // per parent, the names it does not pass on.
    void Inherit(VLayer& layer, VSeen VLayer::*pKind, const std::vector<VLayer*>& parents,
                 const std::vector<std::unordered_set<std::string_view>>& excluded, std::vector<VCommRef> own,
                 const char* pWhat) {
        VSeen seen;
        std::vector<std::string_view> origins;  // the layer each entry comes from
        std::unordered_set<std::string_view> ownNames;
        for (const VCommRef& entry : own) {
            ownNames.insert(RequiredShortName(entry.node, *entry.pContainer));
        }
        // Inherited objects keep the place their name first takes, in the
        // order of the PARENT-REFS; an own object takes its inherited one's.
        for (std::size_t i = 0; i < parents.size(); ++i) {
            const VLayer& parent = *parents[i];
            const int rank = Rank(parent.node);
            for (const VCommRef& item : (parent.*pKind).items) {
                const std::string_view name = ShortName(item.node);
                if (excluded[i].count(name) != 0) {
                    continue;
                }
                const auto [position, added] = seen.byName.emplace(name, seen.items.size());
                if (added) {
                    seen.items.push_back(item);
                    seen.ranks.push_back(rank);
                    origins.push_back(ShortName(parent.node));
                    continue;
                }
                const std::size_t at = position->second;
                if (seen.items[at].node == item.node || ownNames.count(name) != 0 || rank < seen.ranks[at]) {
                    continue;
                }
                if (rank == seen.ranks[at]) {
                    Fail(layer.node, *layer.pContainer,
                         "layer " + Quoted(ShortName(layer.node)) + " inherits two different " + pWhat + " named " +
                             Quoted(name) + ", from layers " + Quoted(origins[at]) + " and " +
                             Quoted(ShortName(parent.node)) + " of equal rank; the layer must define its own");
                }
                seen.items[at] = item;
                seen.ranks[at] = rank;
                origins[at] = ShortName(parent.node);
            }
        }
        for (VCommRef& entry : own) {
            const auto [position, added] = seen.byName.emplace(ShortName(entry.node), seen.items.size());
            if (added) {
                seen.items.push_back(entry);
                seen.ranks.push_back(kOwnRank);
                origins.push_back(ShortName(layer.node));
            } else {
                seen.items[position->second] = entry;
                seen.ranks[position->second] = kOwnRank;
            }
        }
        layer.*pKind = std::move(seen);
    }

    // What a layer sees: its parents' services, jobs and charts, less what
    // it does not inherit, under its own (see Inherit).
    void ResolveVisible(VLayer& layer, int depth) {
        if (layer.progress == VLayer::VProgress::Done) {
            return;
        }
        if (layer.progress == VLayer::VProgress::Resolving) {
            Fail(layer.node, *layer.pContainer, "the layer inherits from itself through PARENT-REFS");
        }
        if (depth > kMaxInheritanceDepth) {
            Fail(layer.node, *layer.pContainer,
                 "PARENT-REFS nest deeper than " + std::to_string(kMaxInheritanceDepth) + " layers");
        }
        layer.progress = VLayer::VProgress::Resolving;
        VOdxContainer& container = *layer.pContainer;
        std::vector<VLayer*> parents;
        std::vector<std::unordered_set<std::string_view>> excludedComms;
        for (const auto& [pParent, parentRef] : ParentsOf(layer)) {
            VLayer& parent = *pParent;
            ResolveVisible(parent, depth + 1);
            std::unordered_set<std::string_view> excluded;
            for (const Node notInherited :
                 parentRef.child("NOT-INHERITED-DIAG-COMMS").children("NOT-INHERITED-DIAG-COMM")) {
                const Node snref = notInherited.child("DIAG-COMM-SNREF");
                const std::string_view name = snref.attribute("SHORT-NAME").value();
                if (!snref || parent.comms.byName.count(name) == 0) {
                    Fail(snref ? snref : notInherited, container,
                         "DIAG-COMM-SNREF " + Quoted(name) + " names nothing layer " + Quoted(ShortName(parent.node)) +
                             " offers");
                }
                excluded.insert(name);
            }
            parents.push_back(&parent);
            excludedComms.push_back(std::move(excluded));
        }
        std::vector<VCommRef> ownComms;
        for (const Node comm : layer.node.child("DIAG-COMMS").children()) {
            VCommRef entry{comm, &container, Is(comm, "DIAG-SERVICE"), &layer};
            if (Is(comm, "DIAG-COMM-REF")) {
                entry.node = Resolve(comm, container, {"DIAG-SERVICE", "SINGLE-ECU-JOB"}, &entry.pContainer);
                entry.service = Is(entry.node, "DIAG-SERVICE");
            } else if (!entry.service && !Is(comm, "SINGLE-ECU-JOB")) {
                continue;
            }
            ownComms.push_back(entry);
        }
        std::vector<VCommRef> ownCharts;
        for (const Node chart : layer.node.child("STATE-CHARTS").children("STATE-CHART")) {
            ownCharts.push_back(VCommRef{chart, &container, false, &layer});
        }
        Inherit(layer, &VLayer::comms, parents, excludedComms, std::move(ownComms), "services");
        Inherit(layer, &VLayer::charts, parents, std::vector<std::unordered_set<std::string_view>>(parents.size()),
                std::move(ownCharts), "state charts");
        layer.progress = VLayer::VProgress::Done;
    }

    // The bits a constant parameter sets: its field of whole bytes from its
    // byte position on, with the value in place.
    struct VFieldBits {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> mask;  // the bits of the field that the constant sets
    };

    // A request parameter as far as the request bytes go: the bits of a
    // constant, or none; for a constant the reader cannot code, the reason.
    struct VParamBits {
        std::optional<VFieldBits> bits;
        std::string unreadable;  // completes "parameter NAME ..."
    };

    static std::string_view XsiType(const Node& node) {
        pugi::xml_attribute type = node.attribute("xsi:type");
        // The prefix of the schema-instance namespace is the file's choice, so without "xsi:type"
        // the first attribute such as "i:type" is taken. The length check demands at least one
        // character before the colon. With no match the result is "".
        for (pugi::xml_attribute attribute = node.first_attribute(); !type && attribute;
             attribute = attribute.next_attribute()) {
            const std::string_view name = attribute.name();
            if (name.size() > 5 && name.substr(name.size() - 5) == ":type") {
                type = attribute;
            }
        }
        return type.value();
    }

    // The number a value gives in `bits` bits (at most 64): decimal or "0x"
    // hex, a negative one of a signed type in two's complement.
    static std::optional<std::uint64_t> CodedNumber(std::string_view value, bool isSigned, unsigned int bits) {
        // A shift by 64 is undefined in C++, hence the separate case. The caller must not pass 0
        // bits, since the lower bound below shifts by bits - 1.
        const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        if (isSigned && !value.empty() && value[0] == '-') {
            const std::optional<std::int64_t> negative = ParseNumber<std::int64_t>(value);
            // In 8 bits the lowest value is -128, so "-129" is refused, and "-1" becomes 0xFF by
            // cutting its two's complement to the mask. At 64 bits the range of the parse is
            // already the right limit.
            if (!negative || (bits < 64 && *negative < -(std::int64_t{1} << (bits - 1)))) {
                return std::nullopt;
            }
            return static_cast<std::uint64_t>(*negative) & mask;
        }
        // A bare "0x" is too short to count as hex; it is then parsed as decimal and refused at
        // the "x".
        const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
        const std::optional<std::uint64_t> number =
            ParseNumber<std::uint64_t>(hex ? value.substr(2) : value, hex ? 16 : 10);
        // Any bit above the mask means that the value does not fit: 256 in 8 bits is refused, not
        // cut to 0.
        if (!number || (*number & ~mask) != 0) {
            return std::nullopt;
        }
        return number;
    }

    // The value of the parameter's `pValueElement`, coded as `codedType`
    // codes it: its BIT-LENGTH bits start `bitPosition` bits above the least
    // significant bit of the field, which is read in the coded type's byte
    // order (IS-HIGHLOW-BYTE-ORDER, big-endian unless "false").
    // `pCoded`, when given, is the coded value worked out from the element's
    // physical one, which messages still name.
    static VParamBits CodedBits(const Node& param, const VOdxContainer& container, const Node& codedType,
                                const char* pValueElement, unsigned int bitPosition,
                                const std::string* pCoded = nullptr) {
        if (!codedType) {
            return {std::nullopt, "has no DIAG-CODED-TYPE"};
        }
        if (const std::string_view kind = XsiType(codedType); !kind.empty() && kind != "STANDARD-LENGTH-TYPE") {
            return {std::nullopt, "has a DIAG-CODED-TYPE of kind " + Quoted(kind) + ", whose length is not fixed"};
        }
        if (codedType.child("BIT-MASK")) {
            return {std::nullopt, "has a BIT-MASK"};
        }
        const std::string_view bitText = ChildText(codedType, "BIT-LENGTH");
        const std::optional<unsigned int> bits = ParseNumber<unsigned int>(bitText);
        if (!bits || *bits == 0) {
            return {std::nullopt, "has no BIT-LENGTH above 0"};
        }
        const std::string_view baseType = codedType.attribute("BASE-DATA-TYPE").value();
        const std::string_view value = pCoded ? std::string_view(*pCoded) : ChildText(param, pValueElement);
        const std::string valueText = std::string(pValueElement) + " " + Quoted(ChildText(param, pValueElement)) +
                                      (pCoded ? " (coded " + *pCoded + ")" : std::string());
        VFieldBits field;
        if (baseType == "A_BYTEFIELD") {
            if (bitPosition != 0 || *bits % 8 != 0) {
                return {std::nullopt, "is an A_BYTEFIELD that does not fill whole bytes"};
            }
            if (value.size() % 2 != 0) {
                Fail(param, container, valueText + " is not hex bytes");
            }
            for (std::size_t i = 0; i < value.size(); i += 2) {
                const std::optional<unsigned int> byte = ParseNumber<unsigned int>(value.substr(i, 2), 16);
                if (!byte) {
                    Fail(param, container, valueText + " is not hex bytes");
                }
                field.bytes.push_back(static_cast<std::uint8_t>(*byte));
            }
            if (field.bytes.size() != *bits / 8) {
                Fail(param, container, valueText + " does not have BIT-LENGTH " + std::to_string(*bits));
            }
            field.mask.assign(field.bytes.size(), 0xFF);
            return {std::move(field), {}};
        }
        if (baseType != "A_UINT32" && baseType != "A_INT32") {
            return {std::nullopt, "has BASE-DATA-TYPE " + Quoted(baseType) + ", which the request bytes do not code"};
        }
        if (*bits > 64) {
            Fail(param, container,
                 "BIT-LENGTH " + std::to_string(*bits) + " is too long for a " + std::string(baseType));
        }
        if (bitPosition + *bits > 64) {
            Fail(param, container,
                 "BIT-POSITION " + std::to_string(bitPosition) + " and BIT-LENGTH " + std::to_string(*bits) +
                     " reach beyond 64 bits");
        }
        const std::uint64_t valueMask = *bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << *bits) - 1;
        const std::optional<std::uint64_t> number = CodedNumber(value, baseType == "A_INT32", *bits);
        if (!number) {
            Fail(param, container, valueText + " is not a number of BIT-LENGTH " + std::to_string(*bits));
        }
        const std::size_t length = (bitPosition + *bits + 7) / 8;
        const std::uint64_t placed = *number << bitPosition;
        const std::uint64_t placedMask = valueMask << bitPosition;
        const std::string_view highLow = Trim(codedType.attribute("IS-HIGHLOW-BYTE-ORDER").value());
        const bool bigEndian = highLow != "false" && highLow != "0";
        for (std::size_t i = 0; i < length; ++i) {
            const std::size_t shift = 8 * (bigEndian ? length - 1 - i : i);
            field.bytes.push_back(static_cast<std::uint8_t>((placed >> shift) & 0xFF));
            field.mask.push_back(static_cast<std::uint8_t>((placedMask >> shift) & 0xFF));
        }
        return {std::move(field), {}};
    }

    // A CODED-CONST, or a PHYS-CONST whose DOP's COMPU-METHOD is IDENTICAL, so
    // that its physical value is also its coded one.
    VParamBits ParamBits(const Node& param, VOdxContainer& container) {
        const std::string_view type = XsiType(param);
        if (type != "CODED-CONST" && type != "PHYS-CONST") {
            return {};
        }
        unsigned int bitPosition = 0;
        if (const Node bitNode = param.child("BIT-POSITION")) {
            const std::optional<unsigned int> parsed = ParseNumber<unsigned int>(Trim(bitNode.child_value()));
            if (!parsed || *parsed > 64) {
                Fail(bitNode, container,
                     "BIT-POSITION " + Quoted(Trim(bitNode.child_value())) + " is not a number from 0 to 64");
            }
            bitPosition = *parsed;
        }
        if (type == "CODED-CONST") {
            return CodedBits(param, container, param.child("DIAG-CODED-TYPE"), "CODED-VALUE", bitPosition);
        }
        const Node dopRef = param.child("DOP-REF");
        if (!dopRef) {
            return {std::nullopt, "is a PHYS-CONST without a DOP-REF"};
        }
        VOdxContainer* pDopContainer = nullptr;
        const Node dop = Resolve(dopRef, container, {"DATA-OBJECT-PROP", "DTC-DOP"}, &pDopContainer);
        const std::string_view category = ChildText(dop.child("COMPU-METHOD"), "CATEGORY");
        if (category == "LINEAR") {
            const std::optional<std::string> coded =
                LinearCoded(dop.child("COMPU-METHOD"), ChildText(param, "PHYS-CONSTANT-VALUE"));
            const std::string what = "is a PHYS-CONST whose " + std::string(dop.name()) + " " + Quoted(ShortName(dop)) +
                                     " has a LINEAR COMPU-METHOD that ";
            if (!coded) {
                return {std::nullopt,
                        what + "gives no whole coded value for " + Quoted(ChildText(param, "PHYS-CONSTANT-VALUE"))};
            }
            const Node codedType = dop.child("DIAG-CODED-TYPE");
            const std::optional<unsigned int> bits = ParseNumber<unsigned int>(ChildText(codedType, "BIT-LENGTH"));
            if (bits && *bits > 0 && *bits <= 64 &&
                !CodedNumber(*coded, codedType.attribute("BASE-DATA-TYPE").value() == std::string_view("A_INT32"),
                             *bits)) {
                return {std::nullopt, what + "gives the coded value " + *coded + ", which does not fit its " +
                                          std::to_string(*bits) + " bits"};
            }
            return CodedBits(param, container, dop.child("DIAG-CODED-TYPE"), "PHYS-CONSTANT-VALUE", bitPosition,
                             &*coded);
        }
        if (category != "IDENTICAL") {
            return {std::nullopt, "is a PHYS-CONST whose " + std::string(dop.name()) + " " + Quoted(ShortName(dop)) +
                                      " has COMPU-METHOD CATEGORY " + Quoted(category) +
                                      ", not \"IDENTICAL\" or \"LINEAR\""};
        }
        return CodedBits(param, container, dop.child("DIAG-CODED-TYPE"), "PHYS-CONSTANT-VALUE", bitPosition);
    }

    // A decimal number ("-12", "0.25", "1.5e2") as an exact fraction, or
    // none beyond what 64-bit integers hold.
    struct VFraction {
        std::int64_t numerator;
        std::int64_t denominator;
    };
    static std::optional<VFraction> ExactNumber(std::string_view text) {
        VFraction number{0, 1};
        std::size_t at = 0;
        const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+') && text[at++] == '-';
        bool digits = false;
        bool fraction = false;
        const auto times10 = [](std::int64_t& value) { return !__builtin_mul_overflow(value, 10, &value); };
        for (; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '.' && !fraction) {
                fraction = true;
                continue;
            }
            if (c < '0' || c > '9') {
                break;
            }
            if (!times10(number.numerator) || __builtin_add_overflow(number.numerator, c - '0', &number.numerator) ||
                (fraction && !times10(number.denominator))) {
                return std::nullopt;
            }
            digits = true;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            std::string_view exponentText = text.substr(at + 1);
            if (!exponentText.empty() && exponentText[0] == '+') {
                exponentText.remove_prefix(1);
            }
            const std::optional<int> exponent = ParseNumber<int>(exponentText);
            if (!exponent || *exponent > 18 || *exponent < -18) {
                return std::nullopt;
            }
            for (int i = 0; i < (*exponent < 0 ? -*exponent : *exponent); ++i) {
                if (!times10(*exponent < 0 ? number.denominator : number.numerator)) {
                    return std::nullopt;
                }
            }
            at = text.size();
        }
        if (!digits || at != text.size()) {
            return std::nullopt;
        }
        number.numerator = negative ? -number.numerator : number.numerator;
        return number;
    }

    // The coded value of a physical one under a LINEAR method, physical =
    // (offset + factor * coded) / denominator: the inverse, when that is a
    // whole number, in decimal; otherwise (or past 64 bits) none.
    static std::optional<std::string> LinearCoded(const Node& method, std::string_view physical) {
        const Node coeffs = method.child("COMPU-INTERNAL-TO-PHYS")
                                .child("COMPU-SCALES")
                                .child("COMPU-SCALE")
                                .child("COMPU-RATIONAL-COEFFS");
        std::vector<std::string_view> numerator;
        for (const Node v : coeffs.child("COMPU-NUMERATOR").children("V")) {
            numerator.push_back(Trim(v.child_value()));
        }
        const Node denominatorNode = coeffs.child("COMPU-DENOMINATOR").child("V");
        if (numerator.size() != 2) {
            return std::nullopt;
        }
        VFraction parts[4] = {{0, 1}, {0, 1}, {0, 1}, {1, 1}};  // physical, offset, factor, denominator
        const std::string_view texts[4] = {Trim(physical), numerator[0], numerator[1],
                                           denominatorNode ? Trim(denominatorNode.child_value()) : "1"};
        for (int i = 0; i < 4; ++i) {
            const std::optional<VFraction> part = ExactNumber(texts[i]);
            if (!part) {
                return std::nullopt;
            }
            parts[i] = *part;
        }
        const VFraction* phys = &parts[0];
        const VFraction* offset = &parts[1];
        const VFraction* factor = &parts[2];
        const VFraction* denominator = &parts[3];
        if (factor->numerator == 0 || denominator->numerator == 0) {
            return std::nullopt;
        }
        // coded = (phys * denominator - offset) / factor as one fraction
        // top / bottom, every step checked for overflow.
        std::int64_t pd = 0, pdDen = 0, left = 0, right = 0, common = 0, top = 0, bottom = 0;
        if (__builtin_mul_overflow(phys->numerator, denominator->numerator, &pd) ||
            __builtin_mul_overflow(phys->denominator, denominator->denominator, &pdDen) ||
            __builtin_mul_overflow(pd, offset->denominator, &left) ||
            __builtin_mul_overflow(offset->numerator, pdDen, &right) ||
            __builtin_mul_overflow(pdDen, offset->denominator, &common) || __builtin_sub_overflow(left, right, &left) ||
            __builtin_mul_overflow(left, factor->denominator, &top) ||
            __builtin_mul_overflow(common, factor->numerator, &bottom) || (bottom == -1 && top == INT64_MIN) ||
            top % bottom != 0) {
            return std::nullopt;
        }
        return std::to_string(top / bottom);
    }

    // The request's leading constants packed into bytes, in byte order from
    // byte 0 on. A byte constants fill in part keeps its other bits 0. The
    // bytes end before the first byte no constant touches, at the first
    // parameter that is no constant, and before a constant whose bits overlap
    // an earlier one's; a constant that ends them so is a warning.
    // Once per request, so that services sharing it warn once.
    const std::vector<std::uint8_t>& RequestBytes(const Node& request, VOdxContainer& container) {
        // The key is the REQUEST element alone, since its bytes do not depend on the ECU.
        if (const auto found = mRequestBytes.find(request); found != mRequestBytes.end()) {
            return found->second;
        }
        struct VPart {
            std::size_t position;
            Node param;
            VParamBits bits;
        };
        std::vector<VPart> parts;
        // Empty after a parameter whose length is not known, until a BYTE-POSITION gives a firm
        // place again.
        std::optional<std::size_t> next = 0;  // where a parameter without BYTE-POSITION goes
        for (const Node param : request.child("PARAMS").children("PARAM")) {
            std::optional<std::size_t> position = next;
            if (const Node bytePosition = param.child("BYTE-POSITION")) {
                position = ParseNumber<std::size_t>(Trim(bytePosition.child_value()));
                if (!position) {
                    Fail(bytePosition, container,
                         "BYTE-POSITION " + Quoted(Trim(bytePosition.child_value())) + " is not an unsigned number");
                }
            }
            VParamBits bits = ParamBits(param, container);
            // A constant of 1 byte at position 0 puts the next parameter at 1. The length counts
            // whole bytes, so a constant that fills part of a byte still moves the next one past
            // it.
            next = (position && bits.bits) ? std::optional<std::size_t>(*position + bits.bits->bytes.size())
                                           : std::nullopt;
            // A parameter of unknown place sorts last, and the check for a gap below then ends the
            // loop at it.
            parts.push_back(VPart{position.value_or(SIZE_MAX), param, std::move(bits)});
        }
        // Stable, so that parameters of one byte keep their document order; when two of them
        // overlap, the earlier one in the document is kept.
        std::stable_sort(parts.begin(), parts.end(),
                         [](const VPart& a, const VPart& b) { return a.position < b.position; });
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> mask;
        std::size_t touched = 0;  // the bytes from 0 on that constants touch
        const auto endsEarly = [&](const VPart& part, const std::string& what) {
            Warn(container, "request " + Quoted(ShortName(request)) + ": parameter " + Quoted(ShortName(part.param)) +
                                " " + what + "; the request bytes end before byte " + std::to_string(part.position));
        };
        for (const VPart& part : parts) {
            // A gap: no constant touches the byte at touched, and the remaining parameters start
            // no earlier than this one.
            if (part.position > touched) {
                break;
            }
            if (!part.bits.bits) {
                // This can take touched back. If an earlier constant reached past this position,
                // its bytes from here on are given up too, so that none stands beside bits nobody
                // knows.
                touched = part.position;
                if (!part.bits.unreadable.empty()) {
                    endsEarly(part, part.bits.unreadable);
                }
                break;
            }
            const VFieldBits& field = *part.bits.bits;
            // Bytes added here start as 0 with an empty mask. The position is at most touched, so
            // a far BYTE-POSITION cannot make the buffer grow beyond the constants themselves.
            if (bytes.size() < part.position + field.bytes.size()) {
                bytes.resize(part.position + field.bytes.size());
                mask.resize(bytes.size());
            }
            bool overlaps = false;
            for (std::size_t i = 0; i < field.bytes.size() && !overlaps; ++i) {
                // Compares masks and not values, because a constant 0 claims its bits as much as
                // any other.
                overlaps = (mask[part.position + i] & field.mask[i]) != 0;
            }
            if (overlaps) {
                touched = part.position;
                endsEarly(part, "overlaps the bits of an earlier constant");
                if (mpSources) {
                    mpSources->AddFinding(VFormatFinding{"odx-overlapping-constants", true,
                                                         "request " + Quoted(ShortName(request)) + ": parameter " +
                                                             Quoted(ShortName(part.param)) +
                                                             " sets bits an earlier constant sets",
                                                         Location(part.param), nullptr});
                }
                break;
            }
            for (std::size_t i = 0; i < field.bytes.size(); ++i) {
                // The bits are known to be free, so or-ing them in lets two constants of 4 bits
                // share a byte.
                bytes[part.position + i] |= field.bytes[i];
                mask[part.position + i] |= field.mask[i];
            }
            // With 0x22 at byte 0 and the 16-bit 0xF190 at byte 1, touched goes to 1 and then to
            // 3, and the request is 22 F1 90. A byte with an empty mask stops the count even
            // inside a field.
            while (touched < mask.size() && mask[touched] != 0) {
                ++touched;
            }
        }
        // Cuts off what lies beyond touched, such as bytes after one that a field with a
        // BIT-POSITION of 8 or more leaves free.
        bytes.resize(std::min(touched, bytes.size()));
        return mRequestBytes.emplace(request, std::move(bytes)).first->second;
    }

    // Gives the one protocol service for these bytes, made on first use. Its id spells the bytes:
    // 22 F1 90 becomes "Req_22_F1_90", and no bytes at all give plain "Req". Different bytes thus
    // have different ids, and none can meet a job's, which begins with "Job_".
    VProtocolService& ProtocolFor(std::vector<std::uint8_t> bytes) {
        std::string key(bytes.begin(), bytes.end());
        if (const auto found = mProtocols.find(key); found != mProtocols.end()) {
            return *found->second;
        }
        std::wstring id = L"Req";
        static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
        for (const std::uint8_t byte : bytes) {
            id += L'_';
            id += kDigits[byte >> 4];
            id += kDigits[byte & 0x0F];
        }
        VProtocolService* pProtocol = mpDoc->AddProtocolService(id, bytes);
        mProtocols.emplace(std::move(key), pProtocol);
        return *pProtocol;
    }

    // A job's protocol service: one of its own, without bytes, so that jobs
    // stay apart where services of equal bytes share one.
    VProtocolService& JobProtocol(const Node& job) {
        // By element, so the variants and ECUs that see one job share its protocol service.
        if (const auto found = mJobProtocols.find(job); found != mJobProtocols.end()) {
            return *found->second;
        }
        const std::wstring base = L"Job_" + Wide(ShortName(job));
        std::wstring id = base;
        // Jobs of one SHORT-NAME in different layers need ids of their own: "Job_Reset", then
        // "Job_Reset_2", "Job_Reset_3" and so on.
        for (int count = 2; mpDoc->FindProtocolService(id); ++count) {
            id = base + L"_" + std::to_wstring(count);
        }
        VProtocolService* pProtocol = mpDoc->AddProtocolService(id, {});
        mJobProtocols.emplace(job, pProtocol);
        return *pProtocol;
    }

    // What a DIAG-SERVICE or SINGLE-ECU-JOB becomes in the variants of one ECU.
    // Variants whose references lead to the same elements share the data.
    const VServiceData& Service(const VCommRef& comm, std::size_t ecu, const VResolvedRefs& refs) {
        std::vector<const void*> key{comm.node.internal_object(), reinterpret_cast<const void*>(ecu)};
        for (const auto* pList : {&refs.transitions, &refs.preconditions}) {
            key.push_back(nullptr);
            for (const auto& [ref, node] : *pList) {
                key.push_back(node.internal_object());
            }
        }
        if (const auto found = mServices.find(key); found != mServices.end()) {
            return found->second;
        }
        const Node service = comm.node;
        VOdxContainer& container = *comm.pContainer;
        VServiceData data;
        if (mpSources) {
            data.pSources = std::make_unique<VServiceData::VSources>();
            data.pSources->service = Location(service);
            data.pSources->request = data.pSources->service;
        }
        data.instanceId = KeyPart(service, container);
        data.instanceName = DisplayName(service);

        if (const Node classRef = service.child("FUNCT-CLASS-REFS").child("FUNCT-CLASS-REF")) {
            VOdxContainer* pClassContainer = nullptr;
            const Node functClass = Resolve(classRef, container, {"FUNCT-CLASS"}, &pClassContainer);
            data.classId = KeyPart(functClass, *pClassContainer);
            data.className = DisplayName(functClass);
        } else if (const std::string_view semantic = Trim(service.attribute("SEMANTIC").value()); !semantic.empty()) {
            std::string id(semantic);
            std::replace(id.begin(), id.end(), '.', '_');
            data.classId = Wide(id);
            data.className = VName(Wide(semantic));
        } else {
            data.classId = L"Services";
            data.className = VName(L"Services");
        }

        std::vector<std::uint8_t> bytes;
        if (!comm.service) {
            data.serviceId = L"Job";
            data.serviceName = VName(L"job");
            data.pProtocol = &JobProtocol(service);
        } else if (const Node requestRef = service.child("REQUEST-REF")) {
            VOdxContainer* pRequestContainer = nullptr;
            const Node request = Resolve(requestRef, container, {"REQUEST"}, &pRequestContainer);
            data.serviceId = KeyPart(request, *pRequestContainer);
            data.serviceName = DisplayName(request);
            bytes = RequestBytes(request, *pRequestContainer);
            if (data.pSources) {
                data.pSources->request = Location(request);
            }
        } else {
            data.serviceId = L"NoRequest";
            data.serviceName = VName(L"no request");
        }
        if (!data.pProtocol) {
            data.pProtocol = &ProtocolFor(std::move(bytes));
        }

        // The first transition from a state is the one drawn; the others
        // from that state are its alternatives, each target once.
        std::unordered_map<const VState*, std::vector<const VState*>> targets;
        for (const auto& [ref, node] : refs.transitions) {
            const VChartTransition& added = mTransitions.at(EcuKey(node, ecu));
            std::vector<const VState*>& reached = targets[added.pFrom];
            if (std::find(reached.begin(), reached.end(), added.pTo) != reached.end()) {
                continue;
            }
            reached.push_back(added.pTo);
            if (reached.size() == 1) {
                data.transitions.push_back(&added);
                if (data.pSources) {
                    data.pSources->transitions.push_back(Location(node));
                }
            } else {
                data.alternatives.emplace_back(&added, ReasonText(ref));
                if (data.pSources) {
                    data.pSources->alternatives.push_back(Location(ref));
                }
            }
        }
        std::unordered_set<const VState*> required;
        for (const auto& [ref, node] : refs.preconditions) {
            VState* pState = mStates.at(EcuKey(node, ecu));
            if (const VCondition condition = ConditionOf(ref); condition.given) {
                Warn(container, CommText(service) + ": the condition on precondition state " + Quoted(ShortName(node)) +
                                    " (parameter " + Quoted(condition.parameter) + " = " + Quoted(condition.value) +
                                    ") is passed over; the drawing takes the precondition as unconditional");
            }
            if (required.insert(pState).second) {
                data.preconditions.emplace_back(&pState->StateGroup(), pState);
                if (data.pSources) {
                    data.pSources->preconditions.push_back(Location(ref));
                }
            }
        }
        return mServices.emplace(std::move(key), std::move(data)).first->second;
    }

    // The condition a reference to a state or transition carries: the
    // parameter (by SHORT-NAME, or by its SHORT-NAME-PATH) and the value it
    // must have; both empty without a condition.
    struct VCondition {
        std::string_view parameter;
        std::string_view value;
        bool given = false;
    };
    static VCondition ConditionOf(const Node& ref) {
        const Node byName = ref.child("IN-PARAM-IF-SNREF");
        const Node byPath = ref.child("IN-PARAM-IF-SNPATHREF");
        VCondition condition;
        condition.given = ref.child("VALUE") || byName || byPath;
        condition.parameter =
            byPath ? Trim(byPath.attribute("SHORT-NAME-PATH").value()) : Trim(byName.attribute("SHORT-NAME").value());
        condition.value = ChildText(ref, "VALUE");
        return condition;
    }
    // "PARAM = VALUE", the reason an alternative transition is taken.
    static std::wstring ReasonText(const Node& ref) {
        const VCondition condition = ConditionOf(ref);
        if (!condition.given) {
            return {};
        }
        return Wide(condition.parameter) + L" = " + Wide(condition.value);
    }

    // "service NAME of layer LAYER", or "job ...".
    static std::string CommText(const Node& comm) {
        // Two steps up from the service, past DIAG-COMMS, stands the layer. For a service reached
        // through a DIAG-COMM-REF this is the layer that defines it, not the one that refers to
        // it.
        return std::string(Is(comm, "SINGLE-ECU-JOB") ? "job " : "service ") + Quoted(ShortName(comm)) + " of layer " +
               Quoted(ShortName(comm.parent().parent()));
    }

    // A reference into a chart whose layer no variant of the ECU inherits.
    void WarnOtherEcu(const Node& comm, const VOdxContainer& container, const char* pWhat, const Node& target,
                      std::size_t ecu) {
        // The names are empty when there is just one ECU, so the index is used only when there are
        // several.
        Warn(container, CommText(comm) + ": " + pWhat + " " + Quoted(ShortName(target)) + " is passed over for ECU " +
                            Quoted(mEcuNames.empty() ? std::string_view() : mEcuNames[ecu]) +
                            ": its chart is in a layer that ECU does not inherit");
    }

    // Whether a service or job the variant sees is drawn: a job is when it
    // changes or needs states.
    static bool Drawn(const VCommRef& comm) {
        // Reads the XML, so it can be asked only before Read frees the trees.
        return comm.service || comm.node.child("STATE-TRANSITION-REFS").child("STATE-TRANSITION-REF") ||
               comm.node.child("PRE-CONDITION-STATE-REFS").child("PRE-CONDITION-STATE-REF");
    }

    // The services the variants will hold, counted before any is built.
    void CountServices() {
        std::size_t count = 0;
        for (const auto& pContainer : mContainers) {
            for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
                if (!pLayer->drawn) {
                    continue;
                }
                ResolveVisible(*pLayer, 0);
                count += static_cast<std::size_t>(
                    std::count_if(pLayer->comms.items.begin(), pLayer->comms.items.end(), Drawn));
                if (count > mMaxServices) {
                    Fail(pLayer->node, *pContainer,
                         "the variants up to this one hold more than " + std::to_string(mMaxServices) +
                             " services together, the limit of the load; the file is not read",
                         VLoadLimit::Services);
                }
            }
        }
    }

    // The chart that holds a STATE or STATE-TRANSITION.
    static Node ChartOf(const Node& node) { return node.parent().parent(); }

    // Whether a reference into `chart` counts for the variant: the chart is
    // of the variant's ECU, and the variant sees no other chart of its name.
    bool InSeenChart(const VCommRef& comm, const VLayer& variant, std::size_t ecu, const Node& chart, const char* pWhat,
                     const Node& target) {
        const VLayer* pOwner = LayerOf(chart);
        const std::vector<std::size_t> ecus = pOwner ? EcusOf(*pOwner) : std::vector<std::size_t>{};
        if (std::find(ecus.begin(), ecus.end(), ecu) == ecus.end()) {
            WarnOtherEcu(comm.node, *comm.pContainer, pWhat, target, ecu);
            return false;
        }
        const auto own = variant.charts.byName.find(ShortName(chart));
        if (own != variant.charts.byName.end() && variant.charts.items[own->second].node != chart) {
            const VLayer* pSeen = variant.charts.items[own->second].pOwner;
            Warn(*comm.pContainer, CommText(comm.node) + ": " + pWhat + " " + Quoted(ShortName(target)) + " of chart " +
                                       Quoted(ShortName(chart)) + " of layer " +
                                       Quoted(pOwner ? ShortName(pOwner->node) : std::string_view()) +
                                       " is passed over for variant " + Quoted(ShortName(variant.node)) +
                                       ", which sees the chart of that name of layer " +
                                       Quoted(pSeen ? ShortName(pSeen->node) : std::string_view()));
            return false;
        }
        return true;
    }

    VResolvedRefs ResolveRefs(const VCommRef& comm, const VLayer& variant, std::size_t ecu) {
        VResolvedRefs refs;
        for (const Node ref : comm.node.child("STATE-TRANSITION-REFS").children("STATE-TRANSITION-REF")) {
            const Node node = Resolve(ref, *comm.pContainer, {"STATE-TRANSITION"}, nullptr, &variant);
            if (mChartTransitions.count(node) == 0) {
                Fail(ref, *comm.pContainer, "ID-REF names a STATE-TRANSITION outside any state chart");
            }
            if (InSeenChart(comm, variant, ecu, ChartOf(node), "transition", node)) {
                refs.transitions.emplace_back(ref, node);
            }
        }
        for (const Node ref : comm.node.child("PRE-CONDITION-STATE-REFS").children("PRE-CONDITION-STATE-REF")) {
            const Node node = Resolve(ref, *comm.pContainer, {"STATE"}, nullptr, &variant);
            if (mChartStates.count(node) == 0) {
                Fail(ref, *comm.pContainer, "ID-REF names a STATE outside any state chart");
            }
            if (InSeenChart(comm, variant, ecu, ChartOf(node), "precondition state", node)) {
                refs.preconditions.emplace_back(ref, node);
            }
        }
        return refs;
    }

    // Every chart's states and transitions, so that a reference can tell
    // a chart's element from anything else.
    void IndexCharts() {
        for (const auto& pContainer : mContainers) {
            for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
                for (const Node chart : pLayer->node.child("STATE-CHARTS").children("STATE-CHART")) {
                    for (const Node state : chart.child("STATES").children("STATE")) {
                        mChartStates.insert(state);
                    }
                    for (const Node transition : chart.child("STATE-TRANSITIONS").children("STATE-TRANSITION")) {
                        mChartTransitions.insert(transition);
                    }
                }
            }
        }
    }

    // Each variant's name, the charts it sees and the data of the services
    // it sees, variant by variant; a SHORT-NAME two variants share is
    // refused here. A variant sees the charts it defines or inherits and
    // those its services' references lead into. Each chart its variants see
    // is a state group per ECU; where the variants of an ECU see different
    // charts of one SHORT-NAME, the one most of them see keeps the plain id,
    // each other one is qualified by the layer that defines it.
    void PrepareVariants() {
        IndexCharts();
        struct VPending {
            VLayer* pLayer;
            std::size_t ecu;
            std::vector<const VCommRef*> comms;
            std::vector<VResolvedRefs> refs;
            std::vector<Node> charts;
        };
        std::vector<VPending> pending;
        EcuNodeMap<std::size_t> seenBy;  // by chart and ECU, how many variants see it
        std::unordered_set<std::string_view> names;
        for (const auto& pContainer : mContainers) {
            for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
                if (!pLayer->drawn) {
                    continue;
                }
                const std::string_view name = RequiredShortName(pLayer->node, *pContainer);
                if (!names.insert(name).second) {
                    Fail(pLayer->node, *pContainer, "a variant named " + Quoted(name) + " is defined twice");
                }
                VPending entry{pLayer, mEcuNames.empty() ? 0 : mEcuOfVariant.at(pLayer), {}, {}, {}};
                std::unordered_set<Node, VNodeHash> charts;
                for (const VCommRef& chart : pLayer->charts.items) {
                    if (charts.insert(chart.node).second) {
                        entry.charts.push_back(chart.node);
                    }
                }
                for (const VCommRef& comm : pLayer->comms.items) {
                    if (!Drawn(comm)) {
                        continue;
                    }
                    VResolvedRefs refs = ResolveRefs(comm, *pLayer, entry.ecu);
                    for (const auto* pList : {&refs.transitions, &refs.preconditions}) {
                        for (const auto& [ref, node] : *pList) {
                            if (charts.insert(ChartOf(node)).second) {
                                entry.charts.push_back(ChartOf(node));
                            }
                        }
                    }
                    entry.comms.push_back(&comm);
                    entry.refs.push_back(std::move(refs));
                }
                for (const Node& chart : entry.charts) {
                    ++seenBy[EcuKey(chart, entry.ecu)];
                }
                pending.push_back(std::move(entry));
            }
        }

        // The most seen chart of each SHORT-NAME per ECU, the first on a tie.
        std::map<std::pair<std::size_t, std::string_view>, std::pair<Node, std::size_t>> plain;
        std::vector<std::pair<const VLayer*, Node>> allCharts;
        for (const auto& pContainer : mContainers) {
            for (VLayer* pLayer : mLayersOf[pContainer.get()]) {
                for (const Node chart : pLayer->node.child("STATE-CHARTS").children("STATE-CHART")) {
                    allCharts.emplace_back(pLayer, chart);
                    for (std::size_t ecu = 0; ecu < std::max<std::size_t>(mEcuNames.size(), 1); ++ecu) {
                        const auto seen = seenBy.find(EcuKey(chart, ecu));
                        if (seen == seenBy.end()) {
                            continue;
                        }
                        const auto [best, added] =
                            plain.try_emplace({ecu, ShortName(chart)}, std::pair{chart, seen->second});
                        if (!added && seen->second > best->second.second) {
                            best->second = {chart, seen->second};
                        }
                    }
                }
            }
        }
        for (const auto& [pLayer, chart] : allCharts) {
            std::vector<std::pair<std::size_t, std::wstring>> groups;
            const std::string_view chartName = RequiredShortName(chart, *pLayer->pContainer);
            for (std::size_t ecu = 0; ecu < std::max<std::size_t>(mEcuNames.size(), 1); ++ecu) {
                if (seenBy.count(EcuKey(chart, ecu)) == 0) {
                    continue;
                }
                const bool isPlain = plain.at({ecu, chartName}).first == chart;
                groups.emplace_back(ecu, isPlain ? GroupId(chartName, ecu)
                                                 : Wide(ShortName(pLayer->node)) + L"." + Wide(chartName));
            }
            ReadChart(chart, *pLayer, groups);
        }

        for (VPending& entry : pending) {
            VLayer& layer = *entry.pLayer;
            const std::string_view name = ShortName(layer.node);
            VVariantData variant{std::string(name), Wide(name), DisplayName(layer.node), Path(layer.node), {}, {}, {}};
            if (mpSources) {
                variant.location = Location(layer.node);
            }
            for (std::size_t i = 0; i < entry.comms.size(); ++i) {
                variant.services.push_back(&Service(*entry.comms[i], entry.ecu, entry.refs[i]));
            }
            for (const Node& chart : entry.charts) {
                variant.groups.push_back(mGroupOf.at(EcuKey(chart, entry.ecu)));
            }
            layer.variant = std::move(variant);
        }
    }

    // Builds the variant from its prepared data alone: the XML is gone.
    void ReadVariant(VLayer& layer) {
        const VOdxContainer& container = *layer.pContainer;
        const VVariantData& variant = *layer.variant;
        const auto fail = [&](const std::string& message) {
            throw VOdxError(container.pFile->name, variant.path, message);
        };
        VVariant* pVariant = mpDoc->AddVariant(variant.id, variant.displayName);
        if (!pVariant) {
            fail("a variant named " + Quoted(variant.name) + " is defined twice");
        }
        if (mpSources) {
            mpSources->Add(pVariant, variant.location);
        }
        pVariant->SetStateGroups(variant.groups);
        std::unordered_map<std::wstring, VDiagClassTemplate*> classes;
        for (const VServiceData* pData : variant.services) {
            const VServiceData& data = *pData;
            VDiagClassTemplate*& pClass = classes[data.classId];
            if (!pClass) {
                pClass = pVariant->AddDiagClass(data.classId, data.className);
            }
            VDiagInstance* pInstance = pClass->AddInstance(data.instanceId, data.instanceName, true);
            if (!pInstance) {
                fail("the variant sees two services named " + Quoted(NPlatform::Utf8FromWide(data.instanceId)));
            }
            VService* pService = pInstance->AddService(data.serviceId, data.serviceName, *data.pProtocol);
            for (std::size_t i = 0; i < data.transitions.size(); ++i) {
                const VChartTransition& transition = *data.transitions[i];
                VStateManager& manager = pService->Transitions().StateManager(*transition.pGroup);
                manager.AddTransition(*transition.pFrom, *transition.pTo);
                if (mpSources && data.pSources) {
                    mpSources->Add(&manager, data.pSources->transitions[i], transition.pFrom);
                }
            }
            for (const auto& [pTransition, reason] : data.alternatives) {
                pService->Transitions()
                    .StateManager(*pTransition->pGroup)
                    .AddAlternativeTransition(*pTransition->pFrom, *pTransition->pTo, reason);
            }
            if (mpSources && data.pSources) {
                // Each manager's list is complete here, so its elements stay where they are.
                std::unordered_map<const VStateManager*, std::size_t> next;
                for (std::size_t i = 0; i < data.alternatives.size(); ++i) {
                    VStateManager& manager = pService->Transitions().StateManager(*data.alternatives[i].first->pGroup);
                    mpSources->Add(&manager.AlternativeTransitions()[next[&manager]++], data.pSources->alternatives[i]);
                }
            }
            for (std::size_t i = 0; i < data.preconditions.size(); ++i) {
                const auto& [pGroup, pState] = data.preconditions[i];
                VStateManager& manager = pService->Transitions().StateManager(*pGroup);
                manager.AddPrecondition(*pState);
                if (mpSources && data.pSources) {
                    mpSources->Add(&manager, data.pSources->preconditions[i], pState);
                }
            }
            if (mpSources && data.pSources) {
                mpSources->Add(pService, data.pSources->service);
                mpSources->Add(pService, data.pSources->request, data.pProtocol);
            }
        }
    }

    const std::vector<VOdxFile*>& mFiles;
    // By element, while the XML is there; only for the locations kept.
    mutable std::unordered_map<const void*, std::string> mPaths;
    const std::size_t mMaxServices;
    const std::size_t mMaxLayers;
    // Null when no source locations are wanted; findings are then not recorded either.
    VSourceMap* mpSources;
    std::unique_ptr<VEcuDoc> mpDoc;
    std::vector<std::string> mWarnings;

    // Held by pointer, so that the plain pointers to containers in the maps and layers survive the
    // growth of the vector.
    std::vector<std::unique_ptr<VOdxContainer>> mContainers;
    std::unordered_map<std::string_view, VOdxContainer*> mContainersByName;
    // By a layer's SHORT-NAME, the first container that holds such a layer.
    std::unordered_map<std::string_view, VOdxContainer*> mLayersByName;
    // A container that a DOCREF to the name finds, with another of the name.
    std::map<std::pair<const VOdxContainer*, std::string_view>, const VOdxContainer*> mRepeatedNames;
    // The layers of each container in reading order; mLayers owns them.
    std::unordered_map<const VOdxContainer*, std::vector<VLayer*>> mLayersOf;
    NodeMap<std::unique_ptr<VLayer>> mLayers;

    // Without several ECUs, none is named and every layer is of ECU 0.
    std::vector<std::string_view> mEcuNames;
    // Filled, like mEcusOfLayer, only when there are several ECUs.
    std::unordered_map<const VLayer*, std::size_t> mEcuOfVariant;
    std::unordered_map<const VLayer*, std::vector<std::size_t>> mEcusOfLayer;

    // The group a chart is in the variants of an ECU.
    EcuNodeMap<VStateGroup*> mGroupOf;
    EcuNodeMap<VState*> mStates;
    EcuNodeMap<VChartTransition> mTransitions;
    std::unordered_set<Node, VNodeHash> mChartStates;
    std::unordered_set<Node, VNodeHash> mChartTransitions;
    std::map<std::vector<const void*>, VServiceData> mServices;
    NodeMap<std::vector<std::uint8_t>> mRequestBytes;
    NodeMap<VProtocolService*> mJobProtocols;
    std::unordered_set<std::string> mWarned;
    std::unordered_map<const VLayer*, std::unordered_map<const VLayer*, int>> mDistances;
    std::unordered_map<const VLayer*, std::vector<std::pair<VLayer*, Node>>> mParentsOf;
    std::unordered_map<const VLayer*, const VLayer*> mBaseOf;
    bool mImporting = false;
    // By the request bytes, as a string of them.
    std::unordered_map<std::string, VProtocolService*> mProtocols;
};

}  // namespace

VOdxOutcome Read(const std::vector<VOdxFile*>& files, std::size_t maxServices, std::size_t maxLayers,
                 VSourceMap* pSources) {
    return VReader(files, maxServices, maxLayers, pSources).Read();
}

}  // namespace Kelmar::NOdx

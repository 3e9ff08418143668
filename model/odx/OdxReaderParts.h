// The reader that builds a document from parsed ODX files: its state and
// the steps every part of it shares. Each concern defines its members in
// a file of its own (OdxLayers, OdxReferences, OdxRequests, OdxCharts,
// OdxJobs, OdxLanguages); OdxReader.cpp runs them. Internal to the ODX
// module.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/odx/OdxError.h"
#include "model/odx/OdxReader.h"

namespace Kelmar::NOdx::NReader {

using Node = pugi::xml_node;

struct VNodeHash {
    std::size_t operator()(const Node& node) const { return std::hash<const void*>()(node.internal_object()); }
};
template <class T>
using NodeMap = std::unordered_map<Node, T, VNodeHash>;

// An element as read for one ECU.
using EcuKey = std::pair<Node, std::size_t>;
struct VEcuKeyHash {
    std::size_t operator()(const EcuKey& key) const { return VNodeHash()(key.first) * 31 + key.second; }
};
template <class T>
using EcuNodeMap = std::unordered_map<EcuKey, T, VEcuKeyHash>;

// Deeper inheritance than this is refused: no real description comes near it,
// and the walk over it recurses.
constexpr int kMaxInheritanceDepth = 1000;

// The layers a variant may inherit from, and the two kinds that are drawn.
inline const std::initializer_list<const char*> kLayerKinds = {"PROTOCOL", "FUNCTIONAL-GROUP", "BASE-VARIANT",
                                                               "ECU-SHARED-DATA", "ECU-VARIANT"};
inline const char* const kLayerLists[][2] = {{"PROTOCOLS", "PROTOCOL"},
                                             {"FUNCTIONAL-GROUPS", "FUNCTIONAL-GROUP"},
                                             {"ECU-SHARED-DATAS", "ECU-SHARED-DATA"},
                                             {"BASE-VARIANTS", "BASE-VARIANT"},
                                             {"ECU-VARIANTS", "ECU-VARIANT"}};

bool Is(const Node& node, const char* pName);

std::string_view Trim(std::string_view text);

std::string_view ChildText(const Node& node, const char* pChild);

std::string_view ShortName(const Node& node);

std::wstring Wide(std::string_view text);

// LONG-NAME, else SHORT-NAME.
VName DisplayName(const Node& node);

// Text quoted for a one-line message.
std::string Quoted(std::string_view text);

// Whether the element has a SHORT-NAME, which ODX puts first: only the first
// element child is looked at, so that a list of many layers or services is
// not scanned for one.
bool HasShortName(const Node& node);

// The element's own step in its path: its name with its ID, else its
// SHORT-NAME, else its position among siblings of its name.
std::string Step(const Node& node);

// The element as an XPath-like path from the document's root.
std::string Path(Node node);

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
    // Warnings about one of those groups for this variant only, kept when
    // the reader notes where objects stand.
    std::vector<std::pair<std::string, VStateGroup*>> groupWarnings;
    VSourceLocation location;  // only when the reader notes where objects stand
};

struct VLayer;

// A warning about a variant's chart, noted before its group is made.
struct VPendingWarning {
    std::string warning;
    const VLayer* pLayer = nullptr;
    Node chart;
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
bool IsVariant(const VLayer& layer);

class VReader {
public:
    VReader(const std::vector<VOdxFile*>& files, std::size_t maxServices, std::size_t maxLayers, VSourceMap* pSources)
        : mFiles(files), mMaxServices(maxServices), mMaxLayers(maxLayers), mpSources(pSources) {}

    VOdxOutcome Read();

private:
    // Shared by every part (OdxReader.cpp).

    [[noreturn]] static void Fail(const Node& at, const VOdxContainer& container, const std::string& message,
                                  VLoadLimit limit = VLoadLimit::None);

    // Each warning once, though several ECUs or variants meet its cause.
    // Returns the warning as the load gives it.
    std::string Warn(const VOdxContainer& container, const std::string& message);

    // The file, line and path of an element of one of the files read, while
    // their XML is there.
    VSourceLocation Location(const Node& node) const;

    // Path(node) from its parent's path, each element's step found once:
    // finding a step reads the element's children, and the elements located
    // share their ancestors.
    const std::string& CachedPath(const Node& node) const;

    void Locate(const void* pObject, const Node& node);

    static std::string_view RequiredShortName(const Node& node, const VOdxContainer& container);

    // A SHORT-NAME that becomes part of a service's key, where "." separates
    // the parts.
    static std::wstring KeyPart(const Node& node, const VOdxContainer& container);

    // Each variant's name, the charts it sees and the data of the services
    // it sees, variant by variant; a SHORT-NAME two variants share is
    // refused here. A variant sees the charts it defines or inherits and
    // those its services' references lead into. Each chart its variants see
    // is a state group per ECU; where the variants of an ECU see different
    // charts of one SHORT-NAME, the one most of them see keeps the plain id,
    // each other one is qualified by the layer that defines it.
    void PrepareVariants();

    // Builds the variant from its prepared data alone: the XML is gone.
    void ReadVariant(VLayer& layer);

    // Layers, parents and inheritance (OdxLayers.cpp).

    void AddContainer(const Node& node, const VOdxFile& file);

    // The layer element a node stands in, or null.
    const VLayer* LayerOf(Node node) const;

    // The layers a variant inherits, each with its distance (the variant
    // itself 0), found once per variant that needs them.
    const std::unordered_map<const VLayer*, int>& Distances(const VLayer& variant);

    // The layers a layer's PARENT-REFS name, each with its reference, found
    // once per layer.
    const std::vector<std::pair<VLayer*, Node>>& ParentsOf(const VLayer& layer);

    // Before any inheritance is resolved: every layer's PARENT-REFS name
    // layers, none inherits from itself, and no chain of them is deeper than
    // the reader follows. Each layer is visited once, without recursion.
    void CheckLayers();

    // The base variant a layer inherits first, depth first in the order of
    // the PARENT-REFS; itself for a base variant; null without one.
    const VLayer* BaseOf(const VLayer& layer);

    // The layers' ECUs: a base variant and the ECU variants that inherit from
    // it are one ECU, and every layer they inherit belongs to it. Without
    // several ECUs every layer belongs to the one ECU 0. Each layer is
    // visited once per ECU that inherits it.
    void AssignEcus();

    // The ECUs whose variants see the layer's charts and services.
    std::vector<std::size_t> EcusOf(const VLayer& layer) const;

    // The rank of a layer type in value inheritance: an object of a parent
    // of a higher rank hides one of the same SHORT-NAME of a lower one.
    static int Rank(const Node& layer);

    static constexpr int kOwnRank = 6;

    // Value inheritance, the one rule for every kind of object a layer sees
    // by SHORT-NAME: the layer's own objects hide inherited ones of their
    // name; among the parents the higher-ranked layer type wins; two parents
    // of one rank offering different objects of a name the layer does not
    // define itself is a conflict the file must not have. `excluded` holds,
    // per parent, the names it does not pass on.
    void Inherit(VLayer& layer, VSeen VLayer::*pKind, const std::vector<VLayer*>& parents,
                 const std::vector<std::unordered_set<std::string_view>>& excluded, std::vector<VCommRef> own,
                 const char* pWhat);

    // What a layer sees: its parents' services, jobs and charts, less what
    // it does not inherit, under its own (see Inherit).
    void ResolveVisible(VLayer& layer, int depth);

    // ID-REF, DOCREF and IMPORT-REFS resolution (OdxReferences.cpp).

    // Every element with an ID in the container, found without recursion,
    // then indexed at once in a table of their number.
    static void IndexIds(VOdxContainer& container);

    // The element an ODX link (ID-REF, with DOCREF naming another container or
    // a layer in one) points at, which must be of one of `kinds`. Without a
    // DOCREF the ID is looked up in the link's container, then in the
    // containers of the layers its layer imports (IMPORT-REFS). An ID given
    // to several elements resolves for `pVariant`, when given, to the one in
    // the variant's own layer, else in the nearest layer it inherits, else
    // to any when they are alike; otherwise it is refused.
    Node Resolve(const Node& link, VOdxContainer& from, std::initializer_list<const char*> kinds,
                 VOdxContainer** ppTarget = nullptr, const VLayer* pVariant = nullptr);

    // The container of a layer the link's layer imports that holds the ID,
    // or null; searched after the link's own container.
    VOdxContainer* ImportedHolder(const Node& link, VOdxContainer& from, std::string_view idRef);

    // Elements that cannot be told apart by what a chart takes of them: of
    // one kind and SHORT-NAME, transitions also of one source and target.
    static bool Alike(const Node& first, const Node& second);

    // Which of the elements sharing an ID a link means (see Resolve).
    Node Repeated(const Node& link, VOdxContainer& from, std::string_view idRef, const std::vector<Node>& all,
                  std::initializer_list<const char*> kinds, const VLayer* pVariant);

    // Languages (OdxLanguages.cpp).

    // Each container's language, by the name it calls itself and its tag.
    // The default is the language of the first variant's own container, that
    // of another container (such as the protocol's) only where it has none.
    void ReadLanguages();

    // Request bytes, bit packing and compu methods (OdxRequests.cpp).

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

    static std::string_view XsiType(const Node& node);

    // The number a value gives in `bits` bits (at most 64): decimal or "0x"
    // hex, a negative one of a signed type in two's complement.
    static std::optional<std::uint64_t> CodedNumber(std::string_view value, bool isSigned, unsigned int bits);

    // The value of the parameter's `pValueElement`, coded as `codedType`
    // codes it: its BIT-LENGTH bits start `bitPosition` bits above the least
    // significant bit of the field, which is read in the coded type's byte
    // order (IS-HIGHLOW-BYTE-ORDER, big-endian unless "false").
    // `pCoded`, when given, is the coded value worked out from the element's
    // physical one, which messages still name.
    static VParamBits CodedBits(const Node& param, const VOdxContainer& container, const Node& codedType,
                                const char* pValueElement, unsigned int bitPosition,
                                const std::string* pCoded = nullptr);

    // A CODED-CONST, or a PHYS-CONST whose DOP's COMPU-METHOD is IDENTICAL, so
    // that its physical value is also its coded one.
    VParamBits ParamBits(const Node& param, VOdxContainer& container);

    // A decimal number ("-12", "0.25", "1.5e2") as an exact fraction, or
    // none beyond what 64-bit integers hold.
    struct VFraction {
        std::int64_t numerator;
        std::int64_t denominator;
    };
    static std::optional<VFraction> ExactNumber(std::string_view text);

    // The coded value of a physical one under a LINEAR method, physical =
    // (offset + factor * coded) / denominator: the inverse, when that is a
    // whole number, in decimal; otherwise (or past 64 bits) none.
    static std::optional<std::string> LinearCoded(const Node& method, std::string_view physical);

    // The request's leading constants packed into bytes, in byte order from
    // byte 0 on. A byte constants fill in part keeps its other bits 0. The
    // bytes end before the first byte no constant touches, at the first
    // parameter that is no constant, and before a constant whose bits overlap
    // an earlier one's; a constant that ends them so is a warning.
    // Once per request, so that services sharing it warn once.
    const std::vector<std::uint8_t>& RequestBytes(const Node& request, VOdxContainer& container);

    VProtocolService& ProtocolFor(std::vector<std::uint8_t> bytes);

    // Services and jobs (OdxJobs.cpp).

    // A job's protocol service: one of its own, without bytes, so that jobs
    // stay apart where services of equal bytes share one.
    VProtocolService& JobProtocol(const Node& job);

    // What a DIAG-SERVICE or SINGLE-ECU-JOB becomes in the variants of one ECU.
    // Variants whose references lead to the same elements share the data.
    const VServiceData& Service(const VCommRef& comm, std::size_t ecu, const VResolvedRefs& refs);

    // "service NAME of layer LAYER", or "job ...".
    static std::string CommText(const Node& comm);

    // Whether a service or job the variant sees is drawn: a job is when it
    // changes or needs states.
    static bool Drawn(const VCommRef& comm);

    // The services the variants will hold, counted before any is built.
    void CountServices();

    // State charts, transitions and preconditions (OdxCharts.cpp).

    // A state group's id: the chart's SHORT-NAME, qualified by its ECU's base
    // variant when there are several ECUs.
    std::wstring GroupId(std::string_view chartName, std::size_t ecu) const;

    // A state chart: in each ECU whose variants see it, its states join the
    // state group of its SHORT-NAME, the start state first; its transitions
    // are kept for the services.
    void ReadChart(const Node& chart, const VLayer& layer,
                   const std::vector<std::pair<std::size_t, std::wstring>>& groups);

    // The condition a reference to a state or transition carries: the
    // parameter (by SHORT-NAME, or by its SHORT-NAME-PATH) and the value it
    // must have; both empty without a condition.
    struct VCondition {
        std::string_view parameter;
        std::string_view value;
        bool given = false;
    };
    static VCondition ConditionOf(const Node& ref);

    // "PARAM = VALUE", the reason an alternative transition is taken.
    static std::wstring ReasonText(const Node& ref);

    // A reference into a chart whose layer no variant of the ECU inherits.
    void WarnOtherEcu(const Node& comm, const VOdxContainer& container, const char* pWhat, const Node& target,
                      std::size_t ecu);

    // The chart that holds a STATE or STATE-TRANSITION.
    static Node ChartOf(const Node& node) { return node.parent().parent(); }

    // Whether a reference into `chart` counts for the variant: the chart is
    // of the variant's ECU, and the variant sees no other chart of its name.
    bool InSeenChart(const VCommRef& comm, const VLayer& variant, std::size_t ecu, const Node& chart, const char* pWhat,
                     const Node& target);

    VResolvedRefs ResolveRefs(const VCommRef& comm, const VLayer& variant, std::size_t ecu);

    // Every chart's states and transitions, so that a reference can tell
    // a chart's element from anything else.
    void IndexCharts();

    const std::vector<VOdxFile*>& mFiles;
    // By element, while the XML is there; only for the locations kept.
    mutable std::unordered_map<const void*, std::string> mPaths;
    const std::size_t mMaxServices;
    const std::size_t mMaxLayers;
    VSourceMap* mpSources;
    std::unique_ptr<VEcuDoc> mpDoc;
    std::vector<std::string> mWarnings;

    std::vector<std::unique_ptr<VOdxContainer>> mContainers;
    std::unordered_map<std::string_view, VOdxContainer*> mContainersByName;
    std::unordered_map<std::string_view, VOdxContainer*> mLayersByName;
    // A container that a DOCREF to the name finds, with another of the name.
    std::map<std::pair<const VOdxContainer*, std::string_view>, const VOdxContainer*> mRepeatedNames;
    std::unordered_map<const VOdxContainer*, std::vector<VLayer*>> mLayersOf;
    NodeMap<std::unique_ptr<VLayer>> mLayers;

    // Without several ECUs, none is named and every layer is of ECU 0.
    std::vector<std::string_view> mEcuNames;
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
    std::unordered_map<const VLayer*, std::vector<VPendingWarning>> mPendingGroupWarnings;
    // By the request bytes, as a string of them.
    std::unordered_map<std::string, VProtocolService*> mProtocols;
};

}  // namespace Kelmar::NOdx::NReader

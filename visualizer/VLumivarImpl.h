// The one implementation of VLumivar: a document traverser that turns the
// drawn state group into DOT statements, runs the layout tool on them and
// keeps where each node was placed.
//
// This class is internal to the component; its members are open to the
// component's own code and to its tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/Kelmar.h"
#include "standins/logging/Logging.h"
#include "visualizer/NodeIds.h"
#include "visualizer/VLumivar.h"

// Where the layout tool placed one node: the centre in points, with the
// tool's origin and axes, and the size in pixels at the rendering's
// resolution.
struct NodeGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// One node box of the hit test in the layout tool's points, all four bounds
// inside, and the state drawn in it.
struct VHitBox {
    double left;
    double right;
    double bottom;
    double top;
    Kelmar::VState* pState;
};

// What the hit boxes were made from: they are made again when any of it
// changes.
struct VHitBoxesKey {
    const Kelmar::VStateGroup* pGroup = nullptr;
    std::size_t states = 0;
    unsigned int language = 0;
    int dpi = 0;
    std::uint64_t geometryRevision = 0;
    std::size_t geometryEntries = 0;
    bool operator==(const VHitBoxesKey&) const = default;
};

// The drawing's bounding box in the layout tool's points: its left and top
// edges (the tool's y axis grows upward), and the margin the tool draws
// around it on the image, left and right (padX) and top and bottom (padY):
// the graph's pad, 4 points unless the layout output names another.
struct VLayoutFrame {
    double left = 0.0;
    double top = 0.0;
    double padX = 4.0;
    double padY = 4.0;
    // The box's other two edges.
    double right = 0.0;
    double bottom = 0.0;
};

// A colour of the services' palette: the layout tool's name for it, and the
// same colour as "#rrggbb".
struct VPaletteColor {
    const wchar_t* pName;
    const wchar_t* pRgb;
};
// The palette, in the order services are given its colours.
extern const VPaletteColor kPalette[19];

// Names of the temporary files, directly behind the temporary directory.
extern const wchar_t* const kTempDotFileName;   // "tempDotFile.tmp"
extern const wchar_t* const kTempCalcFileName;  // "tempCalcFile.tmp"
// The lock file renderings sharing the directory take turns on; it stays.
extern const wchar_t* const kTempLockFileName;  // "lumivar.lock"

// Hands a heap-allocated message to the logging library, which takes it over;
// the text gets a line end first. Dropped when logging is not initialised.
void LogMessage(std::wostringstream* message, const char* file, unsigned long line, unsigned long code,
                Logging::VLevel level);

// The time limit each command gets, from the environment variable
// LUMIVAR_COMMAND_TIMEOUT in seconds, read anew at every call; none when it is
// unset, empty, zero or malformed. It bounds the wait for a rendering's turn
// as well.
std::optional<std::chrono::milliseconds> CommandTimeLimit();

// Logs a rendering that gave up waiting for its turn at the time limit.
void ReportTurnTimeout(const std::wstring& lockFile, std::chrono::milliseconds limit);

class VRenderingTurn;

class VLumivarImpl : public Kelmar::VEcuDocTraverser, public VLumivar {
public:
    VLumivarImpl(const wchar_t* layoutTool, Kelmar::VVariant& variant, Kelmar::VStateGroup& stateGroup);
    ~VLumivarImpl() override;

    VLumivarImpl(const VLumivarImpl&) = delete;
    VLumivarImpl& operator=(const VLumivarImpl&) = delete;

    // VLumivar
    bool Render(const wchar_t* outputFile, const wchar_t* format, int dpi, const wchar_t* fontName,
                unsigned int languageId, bool qualifiedLabels, Kelmar::VStateManager* stateManager,
                Kelmar::VService* selectedService) override;
    Kelmar::VState* GetStateAt(int x, int y) override;
    void SetVariant(Kelmar::VVariant& variant) override;
    void SetStateGroup(Kelmar::VStateGroup& stateGroup) override;
    void SetServiceColoring(bool serviceColoring) override;

    // Walks the model into mNodes and mEdges and writes the DOT file; false
    // when the file cannot be opened or there is no temporary directory.
    bool WriteDotFile();
    // Runs `command` through the command interpreter and waits for its end,
    // dispatching the thread's messages; false when nothing was started.
    // Whether the command failed (logged) is left in mLastCommandFailed.
    bool ExecuteCommand(const wchar_t* command);
    // Runs the layout tool for coordinates and reads them into mNodeGeometry.
    bool CalculateLayout();
    bool DeleteDotFile();
    // The colour name of the service with this key.
    std::wstring GetServiceColor(const wchar_t* key);
    // What GetLumivarStateBox, GetLumivarImageSize and
    // GetLumivarServiceColor answer.
    bool GetStateBox(const Kelmar::VState& state, double& left, double& top, double& width, double& height) const;
    bool GetImageSize(double& width, double& height) const;
    const wchar_t* GetDrawnServiceColor(const wchar_t* key, const wchar_t** rgb) const;
    // The same, without a copy: the palette entry, or "black" with colouring
    // off; valid as long as the object.
    std::wstring_view ServiceColor(const std::wstring& key);

    // How much smaller than its layout the image `outputFile` of `format` was
    // drawn, into mImageScale: a bitmap the tool's renderer draws is scaled
    // down to fit its largest side; the image's own size, where it can be
    // read, has the last word.
    void SettleImageScale(const wchar_t* outputFile, const wchar_t* format);
    // The image's size in whole pixels as the layout tool reckons it from
    // mLayoutFrame at mDpi, before any fitting; none without a frame.
    std::optional<std::pair<double, double>> LayoutImageSize() const;

    // Reads the layout tool's DOT output into mNodeGeometry and mLayoutFrame:
    // drops the first line, then reads every statement of the others.
    // Returns how many nodes' geometry it stored.
    std::size_t ReadLayout(std::istream& layoutOutput);
    // The same from the whole output in memory, as the layout run reads it.
    std::size_t ReadLayout(std::string_view layoutOutput);

protected:
    void DescendVariant(Kelmar::VVariant& variant) override;
    void DescendDiagInstance(Kelmar::VDiagInstance& instance) override;
    void DescendService(Kelmar::VService& service) override;

private:
    // The edge statement from `source` to `target` of the service being
    // walked, unless one of the two has no name.
    void AppendEdge(const Kelmar::VState& source, const Kelmar::VState& target);
    // Makes mHitBoxes from mNodeGeometry and the current state group.
    void PrepareHitBoxes();
    // The state's node ID, given its name as GetName gave it just now.
    void AppendNodeId(std::wstring& out, const Kelmar::VState& state, std::wstring_view name) const;
    // The compact style: what DescendService keeps of the service being
    // walked instead of its edge statements, and the merged edge statements
    // and the mark made from all services' changes after the walk.
    void KeepCompactChanges(Kelmar::VService& service, Kelmar::VStateManager& manager, bool grayed,
                            const std::wstring& label);
    void AppendCompactEdges();

public:
    // One service as the compact style draws it: its label as the model gave
    // it, and its colour unless it is drawn gray.
    struct VCompactService {
        std::wstring mLabel;
        std::wstring mColor;
        bool mGray = false;
    };
    // One state change of a service, in the order the walk found it.
    struct VCompactChange {
        const Kelmar::VState* mpSource = nullptr;
        const Kelmar::VState* mpTarget = nullptr;
        std::size_t mService = 0;
    };

public:
    Kelmar::VStateGroup* mpStateGroup;
    Kelmar::VVariant* mpVariant;
    Kelmar::VService* mpSelectedService = nullptr;
    Kelmar::VStateManager* mpStateManager = nullptr;
    std::wstring mEdges;
    std::wstring mNodes;
    VLumivarStyle mStyle = VLumivarStyle::Full;
    // The walk's services and state changes while the compact style draws;
    // emptied at the start of each walk.
    std::vector<VCompactService> mCompactServices;
    std::vector<VCompactChange> mCompactChanges;
    std::wstring mLayoutTool;
    std::wstring mFontName;
    std::wstring mTempDir;
    bool mQualifiedLabels = false;
    bool mServiceColoring;
    std::map<std::wstring, NodeGeometry> mNodeGeometry;
    // Counts the layout runs that changed mNodeGeometry.
    std::uint64_t mNodeGeometryRevision = 0;
    std::map<std::wstring, unsigned int> mServiceColors;
    std::vector<std::wstring> mPalette;
    unsigned int mColorCounter;
    unsigned int mLanguageId = 0;
    int mDpi = 96;
    Kelmar::VDiagInstance* mpDiagInstance;
    // Where the drawing of the last layout run lay in the tool's coordinates,
    // from its bounding box: what turns image pixels, counted from the top
    // left corner, into the tool's points with their upward y axis. Empty
    // before a layout run that reported a bounding box.
    std::optional<VLayoutFrame> mLayoutFrame;
    // The image's pixels per pixel of its layout at mDpi; 1 unless the image
    // was drawn at another size (SettleImageScale).
    double mImageScale = 1.0;
    // The last image's size in pixels where its header was read (a PNG);
    // the layout's reckoning can be a pixel off.
    std::optional<std::pair<double, double>> mImageSize;
    // The node IDs of the drawn group, as the last walk made them.
    NNodeIds::VNodeIds mNodeIds;

    // Working buffers, kept so that their memory is reused from one rendering
    // to the next: of the DOT writer the document's opening lines, and per
    // service its key and what its edges have behind the target's name (the
    // label, and the colours and the end unless each edge asks for its
    // colours); the layout output as read.
    std::wstring mDotHeader;
    std::wstring mServiceKey;
    std::wstring mEdgeTail;
    // Whether each edge of the service being walked asks for its colours.
    bool mColorPerEdge = false;
    // Whether the last command run was not started, failed, or was ended.
    bool mLastCommandFailed = false;
    std::string mLayoutBytes;

    // The node boxes GetStateAt searches, in the table's key order, and what
    // they were made from; made at the first call that finds them out of
    // date, under their own lock.
    std::vector<VHitBox> mHitBoxes;
    std::optional<VHitBoxesKey> mHitBoxesMadeFor;
    std::mutex mHitBoxMutex;

    // One Render of the object at a time, and the thread running it.
    std::mutex mRenderMutex;
    std::atomic<std::thread::id> mRenderingThread{};
    // The turn among renderings that share the temporary directory, from the
    // first opening of the DOT file; kept to the rendering's end while
    // mKeepRenderingTurn is set.
    std::unique_ptr<VRenderingTurn> mpRenderingTurn;
    bool mKeepRenderingTurn = false;
};

// The visualizer as a host sees it: draws one state group of one ECU variant
// as a directed graph through the layout tool, and tells which state lies
// under a pixel of the image.
#pragma once

#include "model/Kelmar.h"
#include "visualizer/LumivarExport.h"

class LUMIVAR_API VLumivar {
public:
    VLumivar();
    VLumivar(const VLumivar& other);
    VLumivar& operator=(const VLumivar& other);
    virtual ~VLumivar();

    // Writes the DOT description of the state group, has the layout tool draw
    // `outputFile` in `format` at `dpi`, and reads back where each state was
    // placed. `languageId` 0 draws the document's default language. A state
    // manager and a selected service highlight one service's transitions.
    // false when the drawing could not be prepared; then no command has run.
    virtual bool Render(const wchar_t* outputFile, const wchar_t* format, int dpi, const wchar_t* fontName,
                        unsigned int languageId, bool qualifiedLabels, Kelmar::VStateManager* stateManager,
                        Kelmar::VService* selectedService) = 0;

    // The state drawn at pixel (x, y) of the last rendered image, counted from
    // its top-left corner; null when there is none.
    virtual Kelmar::VState* GetStateAt(int x, int y) = 0;

    virtual void SetVariant(Kelmar::VVariant& variant) = 0;
    virtual void SetStateGroup(Kelmar::VStateGroup& stateGroup) = 0;
    virtual void SetServiceColoring(bool serviceColoring) = 0;
};

// How a visualizer draws the state changes of its group. Full, the default,
// draws each state change of each service as an edge of its own. Compact
// merges the changes between one pair of states (and a state's changes to
// itself) into one edge listing every service on it, and draws a service that
// moves every other state of the group, or all but a few, to one state once:
// from a small mark that stands for any state. The nodes, and which state
// lies under a pixel, are the same in both.
enum class VLumivarStyle : int { Full = 0, Compact = 1 };

// Sets the style of the renderings that follow; false, and nothing changed,
// when `lumivar` was not made by CreateLumivar or `style` is none of the above.
LUMIVAR_API bool SetLumivarStyle(VLumivar& lumivar, VLumivarStyle style);

// What the last rendering of a visualizer made by CreateLumivar drew, for
// hosts that outline or list the states or draw a legend themselves; each
// answers false (or null) for another object.
//
// Where `state` was drawn: the left and top edge of its box, in pixels of
// the image counted from its top-left corner as GetStateAt counts them, and
// its width and height in pixels. false when that rendering drew no such
// state.
LUMIVAR_API bool GetLumivarStateBox(VLumivar& lumivar, const Kelmar::VState& state, double& left, double& top,
                                    double& width, double& height);
// The width and height in pixels of the image: a PNG's own, else as the
// layout gives them (which may be a pixel off what the layout tool draws);
// false before a layout run that gave its bounding box.
LUMIVAR_API bool GetLumivarImageSize(VLumivar& lumivar, double& width, double& height);
// The colour the transitions of the service with this key (its GetNamePaths
// text) were drawn in: a colour name of the layout tool, and in `rgb` (when
// not null) the same colour as "#rrggbb". Null when no rendering of the
// object gave that service a colour of its own yet. Valid as long as the
// object.
LUMIVAR_API const wchar_t* GetLumivarServiceColor(VLumivar& lumivar, const wchar_t* key, const wchar_t** rgb);

// A new visualizer for `variant` and `stateGroup`, which must outlive it.
// `layoutTool` is the text that starts the layout tool, such as "dot". The
// caller deletes the result.
LUMIVAR_API VLumivar* CreateLumivar(const wchar_t* layoutTool, Kelmar::VVariant& variant,
                                    Kelmar::VStateGroup& stateGroup);

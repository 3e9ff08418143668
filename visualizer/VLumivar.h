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

// A new visualizer for `variant` and `stateGroup`, which must outlive it.
// `layoutTool` is the text that starts the layout tool, such as "dot". The
// caller deletes the result.
LUMIVAR_API VLumivar* CreateLumivar(const wchar_t* layoutTool, Kelmar::VVariant& variant,
                                    Kelmar::VStateGroup& stateGroup);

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

    // Where the last rendering drew `state`: the left and top edge of its
    // box, in pixels of the image counted from its top-left corner as
    // GetStateAt counts them, and its width and height in pixels. false when
    // that rendering drew no such state.
    virtual bool GetStateBox(const Kelmar::VState& state, double& left, double& top, double& width, double& height) = 0;
    // The width and height in pixels of the last rendered image: a PNG's
    // own, else as the layout gives them (which may be a pixel off what
    // the layout tool draws); false before a layout run that gave its
    // bounding box.
    virtual bool GetImageSize(double& width, double& height) = 0;
    // The colour the transitions of the service with this key (its
    // GetNamePaths text) were drawn in: a colour name of the layout tool, and
    // in `rgb` the same colour as "#rrggbb". Null when no rendering of the
    // object has drawn that service in a colour of its own (colouring off,
    // or no transition of it drawn). Valid as long as the object.
    virtual const wchar_t* GetDrawnServiceColor(const wchar_t* key, const wchar_t** rgb) = 0;

    virtual void SetVariant(Kelmar::VVariant& variant) = 0;
    virtual void SetStateGroup(Kelmar::VStateGroup& stateGroup) = 0;
    virtual void SetServiceColoring(bool serviceColoring) = 0;
};

// A new visualizer for `variant` and `stateGroup`, which must outlive it.
// `layoutTool` is the text that starts the layout tool, such as "dot". The
// caller deletes the result.
LUMIVAR_API VLumivar* CreateLumivar(const wchar_t* layoutTool, Kelmar::VVariant& variant,
                                    Kelmar::VStateGroup& stateGroup);

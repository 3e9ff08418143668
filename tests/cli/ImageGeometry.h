// Where the layout tool put each node, from its own JSON output, in pixels
// of the image it draws for the same graph at the same resolution.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct VNodeBox {
    std::string mName;
    int mCentreX = 0;  // pixels from the image's left edge
    int mCentreY = 0;  // pixels from the image's top edge
    int mWidth = 0;    // pixels
    int mHeight = 0;   // pixels
};

struct VImageSize {
    int mWidth = 0;
    int mHeight = 0;
};

struct VDrawing {
    std::vector<VNodeBox> mNodes;
    VImageSize mImage;  // the size the bitmap formats give the whole drawing
};

// Reads `dot -Tjson` output: the bounding box and the nodes are in points
// with y growing upward; the image adds the graph's pad on every side.
VDrawing ReadDrawing(const std::string& jsonText, int dpi);

// Width and height from a PNG's header; nullopt when it is no PNG.
std::optional<VImageSize> PngSize(const std::string& bytes);

// Which state lies under a pixel of the rendered image.
#include <cstdint>

#include "visualizer/VLumivarImpl.h"

namespace {

constexpr std::int64_t kPointsPerInch = 72;

}  // namespace

Kelmar::VState* VLumivarImpl::GetStateAt(int x, int y) {
    if (mDpi == 0 || mpStateGroup == nullptr) {
        return nullptr;
    }
    const std::int64_t dpi = mDpi;
    // The pixel in points from the image's top-left corner; in an image drawn
    // smaller than its layout, first in pixels of the layout.
    double px = 0.0;
    double py = 0.0;
    if (mImageScale == 1.0) {
        px = static_cast<double>(x * kPointsPerInch / dpi);
        py = static_cast<double>(y * kPointsPerInch / dpi);
    } else {
        const double pointsPerPixel = static_cast<double>(kPointsPerInch) / (static_cast<double>(dpi) * mImageScale);
        px = x * pointsPerPixel;
        py = y * pointsPerPixel;
    }
    // The same point in the tool's coordinates: the drawing starts one margin (the
    // pad) in from the image's edges, and the tool's y axis grows upward from the
    // bottom of the drawing. Without a bounding box the coordinates are taken
    // as they are.
    if (mLayoutFrame) {
        px = px - mLayoutFrame->padX + mLayoutFrame->left;
        py = mLayoutFrame->top + mLayoutFrame->padY - py;
    }

    for (const auto& [name, geometry] : mNodeGeometry) {
        const std::int64_t w = geometry.width * kPointsPerInch / dpi;
        const std::int64_t h = geometry.height * kPointsPerInch / dpi;
        const std::int64_t hw = w / 2;
        const std::int64_t hh = h / 2;
        const double cx = geometry.x;
        const double cy = geometry.y;
        const bool inside = cx - static_cast<double>(hw) <= px && px <= cx + static_cast<double>(hw) &&
                            cy - static_cast<double>(hh) <= py && py <= cy + static_cast<double>(hh);
        if (!inside) {
            continue;
        }
        // IDs made for another group, or none yet: then every ID is taken
        // for a state's name.
        Kelmar::VState* pState = mNodeIds.AreFor(*mpStateGroup, mLanguageId)
                                     ? mNodeIds.StateOf(name)
                                     : NNodeIds::VNodeIds::FirstStateNamed(*mpStateGroup, mLanguageId, name);
        if (pState != nullptr) {
            return pState;
        }
    }
    return nullptr;
}

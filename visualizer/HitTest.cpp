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
        // A state drawn under an ID of its own, as one of the later states
        // that share a name is.
        if (mpNodeIdGroup == mpStateGroup && !mStatesByRenamedId.empty()) {
            const auto renamed = mStatesByRenamedId.find(name);
            if (renamed != mStatesByRenamedId.end()) {
                return renamed->second;
            }
        }
        Kelmar::VStateCollection& states = mpStateGroup->States();
        for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != states.End(); ++it) {
            Kelmar::VState& state = **it;
            if (name == state.GetName(mLanguageId)) {
                return &state;
            }
        }
    }
    return nullptr;
}

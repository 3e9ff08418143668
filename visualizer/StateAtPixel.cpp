// Which state lies under a pixel of the rendered image.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "visualizer/VLumivarImpl.h"

namespace {

constexpr std::int64_t kPointsPerInch = 72;

}  // namespace

// The boxes of the entries that name a state of the group, in the order of
// the table's keys, each with the state it gives. An entry drawn under an ID
// of its own (one of the later states that share a name) gives that state;
// any other gives the first state of the group with the entry's name.
void VLumivarImpl::PrepareHitBoxes() {
    mHitBoxes.clear();
    std::unordered_map<std::wstring, Kelmar::VState*> firstByName;
    Kelmar::VStateCollection& states = mpStateGroup->States();
    firstByName.reserve(states.Size());
    for (Kelmar::VExternalIterator<Kelmar::VState> it = states.Begin(); it != states.End(); ++it) {
        Kelmar::VState& state = **it;
        firstByName.emplace(state.GetName(mLanguageId), &state);
    }
    const bool renamedIds = mNodeIds.AreFor(*mpStateGroup, mLanguageId);
    const std::int64_t dpi = mDpi;
    mHitBoxes.reserve(mNodeGeometry.size());
    for (const auto& [name, geometry] : mNodeGeometry) {
        Kelmar::VState* pState = nullptr;
        if (renamedIds) {
            pState = mNodeIds.RenamedState(name);
        }
        if (pState == nullptr) {
            const auto named = firstByName.find(name);
            pState = named != firstByName.end() ? named->second : nullptr;
        }
        if (pState == nullptr) {
            continue;
        }
        // Sizes in pixels to points, halved, truncating at each step; 64 bits,
        // so that no size of the table overflows.
        const std::int64_t hw = geometry.width * kPointsPerInch / dpi / 2;
        const std::int64_t hh = geometry.height * kPointsPerInch / dpi / 2;
        const double cx = geometry.x;
        const double cy = geometry.y;
        mHitBoxes.push_back(VHitBox{cx - static_cast<double>(hw), cx + static_cast<double>(hw),
                                    cy - static_cast<double>(hh), cy + static_cast<double>(hh), pState});
    }
    mHitBoxesMadeFor =
        VHitBoxesKey{mpStateGroup, states.Size(), mLanguageId, mDpi, mNodeGeometryRevision, mNodeGeometry.size()};
}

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

    const std::lock_guard<std::mutex> lock(mHitBoxMutex);
    const VHitBoxesKey current{mpStateGroup, mpStateGroup->States().Size(), mLanguageId,
                               mDpi,         mNodeGeometryRevision,         mNodeGeometry.size()};
    if (!(mHitBoxesMadeFor == current)) {
        PrepareHitBoxes();
    }
    for (const VHitBox& box : mHitBoxes) {
        if (box.left <= px && px <= box.right && box.bottom <= py && py <= box.top) {
            return box.pState;
        }
    }
    return nullptr;
}

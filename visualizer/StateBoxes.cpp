// Where the last rendering drew each state, in pixels of its image: the
// reverse of the hit test's reckoning, for hosts that outline or list the
// states themselves.
#include "visualizer/VLumivarImpl.h"

namespace {

// A double, so that boxes keep their fractions, where the hit test truncates sizes to whole
// points.
constexpr double kPointsPerInch = 72.0;

}  // namespace

bool VLumivarImpl::GetStateBox(const Kelmar::VState& state, double& left, double& top, double& width,
                               double& height) const {
    // The geometry is keyed by node ID, so IDs made for another group or language could find the
    // wrong box or none. The outputs are written only when the result is true.
    if (mDpi <= 0 || mpStateGroup == nullptr || !mNodeIds.AreFor(*mpStateGroup, mLanguageId)) {
        return false;
    }
    // Of two states named "Idle", the second is looked up as "Idle (2)", unless that text is
    // itself a state's name.
    const auto found = mNodeGeometry.find(mNodeIds.Of(state));
    if (found == mNodeGeometry.end()) {
        return false;
    }
    const NodeGeometry& geometry = found->second;
    // The centre in points from the image's top-left corner, then in pixels.
    double cx = geometry.x;
    double cy = geometry.y;
    // The tool's y axis grows upward and the image's downward. With top 200, padY 4 and y 150, the
    // centre lies 54 points below the image's top edge.
    if (mLayoutFrame) {
        cx = cx - mLayoutFrame->left + mLayoutFrame->padX;
        cy = mLayoutFrame->top + mLayoutFrame->padY - cy;
    }
    // At 96 dpi and scale 1, those 54 points become 72 pixels.
    const double pixelsPerPoint = static_cast<double>(mDpi) / kPointsPerInch * mImageScale;
    // The node's size is already in pixels of the layout, unlike its centre, so it takes the image
    // scale but no dpi.
    width = geometry.width * mImageScale;
    height = geometry.height * mImageScale;
    left = cx * pixelsPerPoint - width / 2.0;
    top = cy * pixelsPerPoint - height / 2.0;
    return true;
}

bool VLumivarImpl::GetImageSize(double& width, double& height) const {
    // A size held in mImageSize is returned as it is; only the size reckoned from the layout still
    // needs the image scale.
    if (mImageSize) {
        width = mImageSize->first;
        height = mImageSize->second;
        return true;
    }
    const auto size = LayoutImageSize();
    if (!size) {
        return false;
    }
    width = size->first * mImageScale;
    height = size->second * mImageScale;
    return true;
}

LUMIVAR_API bool GetLumivarStateBox(VLumivar& lumivar, const Kelmar::VState& state, double& left, double& top,
                                    double& width, double& height) {
    const VLumivarImpl* pImpl = dynamic_cast<const VLumivarImpl*>(&lumivar);
    return pImpl != nullptr && pImpl->GetStateBox(state, left, top, width, height);
}

LUMIVAR_API bool GetLumivarImageSize(VLumivar& lumivar, double& width, double& height) {
    const VLumivarImpl* pImpl = dynamic_cast<const VLumivarImpl*>(&lumivar);
    return pImpl != nullptr && pImpl->GetImageSize(width, height);
}

LUMIVAR_API const wchar_t* GetLumivarServiceColor(VLumivar& lumivar, const wchar_t* key, const wchar_t** rgb) {
    const VLumivarImpl* pImpl = dynamic_cast<const VLumivarImpl*>(&lumivar);
    if (pImpl == nullptr) {
        // Clears the caller's pointer here too, so that a null name always comes with a null RGB
        // text.
        if (rgb != nullptr) {
            *rgb = nullptr;
        }
        return nullptr;
    }
    return pImpl->GetDrawnServiceColor(key, rgb);
}

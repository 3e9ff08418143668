// The exported interface, its factory, and the life of a visualizer object.
#include <vector>

#include "platform/Win32.h"
#include "visualizer/RenderingTurn.h"
#include "visualizer/VLumivarImpl.h"

// The names are joined straight onto the temporary directory, which ends in a separator. As they
// are fixed, two renderings in one directory would overwrite each other's files; VRenderingTurn
// locks the third file to keep them apart.
const wchar_t* const kTempDotFileName = L"tempDotFile.tmp";
const wchar_t* const kTempCalcFileName = L"tempCalcFile.tmp";
const wchar_t* const kTempLockFileName = L"lumivar.lock";

VLumivar::VLumivar() = default;
VLumivar::VLumivar(const VLumivar&) = default;
VLumivar& VLumivar::operator=(const VLumivar&) = default;
VLumivar::~VLumivar() = default;

LUMIVAR_API VLumivar* CreateLumivar(const wchar_t* layoutTool, Kelmar::VVariant& variant,
                                    Kelmar::VStateGroup& stateGroup) {
    VLumivarImpl* pImpl = new VLumivarImpl(layoutTool, variant, stateGroup);
    if (pImpl == nullptr) {
        return nullptr;
    }
    return pImpl;
}

namespace {

// The user's temporary directory, ending with a path separator; empty when
// the system has none to offer.
std::wstring QueryTempDir() {
    // With no buffer the call returns the size needed, terminator included; the second call
    // returns the length without it. A length of at least the size therefore means the path no
    // longer fitted, and the buffer is not read.
    const DWORD size = GetTempPathW(0, nullptr);
    if (size == 0) {
        return {};
    }
    std::vector<wchar_t> buffer(size, L'\0');
    const DWORD length = GetTempPathW(size, buffer.data());
    if (length == 0 || length >= size) {
        return {};
    }
    return std::wstring(buffer.data(), length);
}

}  // namespace

// Only the addresses of the variant and the state group are kept, so both must outlive this object
// or be replaced through the setters first.
VLumivarImpl::VLumivarImpl(const wchar_t* layoutTool, Kelmar::VVariant& variant, Kelmar::VStateGroup& stateGroup)
    : Kelmar::VEcuDocTraverser(),
      VLumivar(),
      mpStateGroup(&stateGroup),
      mpVariant(&variant),
      mEdges(),
      mNodes(),
      mLayoutTool(layoutTool),
      mFontName(),
      mTempDir(),
      mServiceColoring(false),
      mNodeGeometry(),
      mServiceColors(),
      mPalette(),
      mColorCounter(0),
      mpDiagInstance(nullptr) {
    mTempDir = QueryTempDir();
    // Counting starts at 1 because a stored index of 0 means that a service has no colour yet.
    mColorCounter = 1;
    // The names keep the order of kPalette, so one index finds the same colour in both.
    for (const VPaletteColor& color : kPalette) {
        mPalette.push_back(color.pName);
    }
}

VLumivarImpl::~VLumivarImpl() = default;

void VLumivarImpl::SetVariant(Kelmar::VVariant& variant) {
    mpVariant = &variant;
}

// After a change to another group, GetStateBox returns false until node IDs are made for it, since
// VNodeIds compares the group's address.
void VLumivarImpl::SetStateGroup(Kelmar::VStateGroup& stateGroup) {
    mpStateGroup = &stateGroup;
}

void VLumivarImpl::SetServiceColoring(bool serviceColoring) {
    mServiceColoring = serviceColoring;
}

LUMIVAR_API bool SetLumivarStyle(VLumivar& lumivar, VLumivarStyle style) {
    VLumivarImpl* pImpl = dynamic_cast<VLumivarImpl*>(&lumivar);
    // An enum can carry any number cast to it, so other values are turned away before the style is
    // stored.
    if (pImpl == nullptr || (style != VLumivarStyle::Full && style != VLumivarStyle::Compact)) {
        return false;
    }
    pImpl->mStyle = style;
    return true;
}

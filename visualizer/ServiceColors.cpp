// Each service keeps the palette colour it first drew for the object's life.
#include "visualizer/VLumivarImpl.h"

std::wstring VLumivarImpl::GetServiceColor(const wchar_t* key) {
    if (!mServiceColoring) {
        return L"black";
    }
    // A missing key and a stored index 0 both mean "no colour yet".
    unsigned int& index = mServiceColors[key];
    if (index == 0) {
        index = mColorCounter % static_cast<unsigned int>(mPalette.size());
        ++mColorCounter;
    }
    return mPalette[index];
}

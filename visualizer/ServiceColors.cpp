// Each service keeps the palette colour it first drew for the object's life.
#include <string_view>

#include "visualizer/VLumivarImpl.h"

namespace {

// A constant that loading the library need not initialise.
constexpr std::wstring_view kUncolored = L"black";

}  // namespace

std::wstring VLumivarImpl::GetServiceColor(const wchar_t* key) {
    return std::wstring(mServiceColoring ? ServiceColor(key) : kUncolored);
}

std::wstring_view VLumivarImpl::ServiceColor(const std::wstring& key) {
    if (!mServiceColoring) {
        return kUncolored;
    }
    // A missing key and a stored index 0 both mean "no colour yet".
    unsigned int& index = mServiceColors[key];
    if (index == 0) {
        index = mColorCounter % static_cast<unsigned int>(mPalette.size());
        ++mColorCounter;
    }
    return mPalette[index];
}

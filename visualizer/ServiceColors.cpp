// Each service keeps the palette colour it first drew for the object's life.
#include <string_view>

#include "visualizer/VLumivarImpl.h"

namespace {

// Constants that loading the library need not initialise.
constexpr std::wstring_view kUncolored = L"black";
constexpr const wchar_t* kUncoloredRgb = L"#000000";
constexpr const wchar_t* kGrayed = L"gray";
constexpr const wchar_t* kGrayedRgb = L"#c0c0c0";

}  // namespace

// The indices in mServiceColors count into this table, so the order of the entries decides which
// colour a service gets. The name and the RGB text of an entry must describe the same colour, as
// hosts can be given both.
const VPaletteColor kPalette[19] = {{L"blue4", L"#00008b"},           {L"brown3", L"#cd3333"},
                                    {L"darkolivegreen4", L"#6e8b3d"}, {L"darkorchid4", L"#68228b"},
                                    {L"deeppink4", L"#8b0a50"},       {L"deepskyblue4", L"#00688b"},
                                    {L"darkslategrey", L"#2f4f4f"},   {L"firebrick2", L"#ee2c2c"},
                                    {L"cadetblue4", L"#53868b"},      {L"goldenrod4", L"#8b6914"},
                                    {L"green4", L"#008b00"},          {L"burlywood4", L"#8b7355"},
                                    {L"magenta4", L"#8b008b"},        {L"midnightblue", L"#191970"},
                                    {L"olivedrab4", L"#698b22"},      {L"orchid4", L"#8b4789"},
                                    {L"palevioletred4", L"#8b475d"},  {L"springgreen4", L"#008b45"},
                                    {L"violetred4", L"#8b2252"}};

// Only looks colours up: a service that has drawn none yet gives null, and neither the map nor the
// counter changes. The texts returned are literals, so they stay valid after the object is gone.
const wchar_t* VLumivarImpl::GetDrawnServiceColor(const wchar_t* key, const wchar_t** rgb) const {
    const wchar_t* pName = nullptr;
    const wchar_t* pRgb = nullptr;
    // The order of the tests matters. A null key must not reach the comparison, and the selected
    // service comes before the colouring switch, so other services are gray even with colouring
    // off.
    if (key == nullptr) {
        // nothing drawn under no key
    } else if (mpSelectedService != nullptr && key != std::wstring_view(mpSelectedService->GetNamePaths())) {
        // The walk draws every other service's transitions gray.
        pName = kGrayed;
        pRgb = kGrayedRgb;
    } else if (!mServiceColoring) {
        pName = kUncolored.data();
        pRgb = kUncoloredRgb;
    } else {
        const auto found = mServiceColors.find(key);
        if (found != mServiceColors.end() && found->second != 0) {
            pName = kPalette[found->second].pName;
            pRgb = kPalette[found->second].pRgb;
        }
    }
    // Written in every case, with null where no colour is known, so the caller never reads a stale
    // value.
    if (rgb != nullptr) {
        *rgb = pRgb;
    }
    return pName;
}

// With colouring off the key is not read. With it on, the key becomes a std::wstring and so must
// not be null.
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
        // The first service gets 1 % 19 = 1, brown3, and the second gets 2, darkolivegreen4. The
        // counter moves only when a colour is drawn, so looking up a service that has one uses up
        // no entry.
        index = mColorCounter % static_cast<unsigned int>(mPalette.size());
        ++mColorCounter;
    }
    return mPalette[index];
}

// The size at which the layout tool drew a bitmap image: its bitmap renderer
// has a largest side, and scales a larger drawing down to fit it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/WidePath.h"
#include "visualizer/VLumivarImpl.h"

namespace {

// The largest width and height, in pixels, of an image the tool's bitmap
// renderer draws.
constexpr double kBitmapSideLimit = 32767.0;
constexpr double kPointsPerInch = 72.0;

// Formats the tool draws through that renderer: a bitmap format with no
// renderer named, or with the renderer named "cairo" ("png", "png:cairo",
// "png:cairo:gd"). Another renderer ("png:gd") has no such limit.
bool IsLimitedBitmap(std::wstring_view format) {
    const std::size_t colon = format.find(L':');
    const std::wstring_view name = format.substr(0, colon);
    static constexpr std::array<std::wstring_view, 14> kBitmaps = {L"png", L"gif", L"jpg",  L"jpeg", L"jpe",
                                                                   L"gd",  L"gd2", L"wbmp", L"webp", L"bmp",
                                                                   L"ico", L"tif", L"tiff", L"tga"};
    if (std::find(kBitmaps.begin(), kBitmaps.end(), name) == kBitmaps.end()) {
        return false;
    }
    if (colon == std::wstring_view::npos) {
        return true;
    }
    const std::wstring_view renderer = format.substr(colon + 1);
    return renderer.substr(0, renderer.find(L':')) == L"cairo";
}

bool IsPng(std::wstring_view format) {
    return format.substr(0, format.find(L':')) == L"png";
}

// Width and height from a PNG file's header; none when the file cannot be
// read or is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(const wchar_t* pFile) {
    std::ifstream file(NPlatform::PathFromWide(pFile), std::ios::binary);
    std::array<unsigned char, 24> header{};
    if (!file.read(reinterpret_cast<char*>(header.data()), header.size())) {
        return std::nullopt;
    }
    static constexpr std::array<unsigned char, 16> kStart = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                                             0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (!std::equal(kStart.begin(), kStart.end(), header.begin())) {
        return std::nullopt;
    }
    const auto bigEndian = [&header](std::size_t at) {
        return static_cast<std::uint32_t>(header[at]) << 24 | static_cast<std::uint32_t>(header[at + 1]) << 16 |
               static_cast<std::uint32_t>(header[at + 2]) << 8 | static_cast<std::uint32_t>(header[at + 3]);
    };
    return std::make_pair(bigEndian(16), bigEndian(20));
}

}  // namespace

std::optional<std::pair<double, double>> VLumivarImpl::LayoutImageSize() const {
    if (!mLayoutFrame || mDpi <= 0) {
        return std::nullopt;
    }
    // The box and its margin at the resolution, rounded to whole pixels.
    const VLayoutFrame& frame = *mLayoutFrame;
    const double pixelsPerPoint = static_cast<double>(mDpi) / kPointsPerInch;
    return std::make_pair(std::floor((frame.right - frame.left + 2.0 * frame.padX) * pixelsPerPoint + 0.5),
                          std::floor((frame.top - frame.bottom + 2.0 * frame.padY) * pixelsPerPoint + 0.5));
}

void VLumivarImpl::SettleImageScale(const wchar_t* outputFile, const wchar_t* format) {
    mImageScale = 1.0;
    mImageSize.reset();
    const std::optional<std::pair<double, double>> layoutSize = LayoutImageSize();
    if (!layoutSize || !IsLimitedBitmap(format)) {
        return;
    }
    // The image's size as the tool reckons it before fitting it.
    const auto [width, height] = *layoutSize;
    if (!(width > 0.0 && height > 0.0)) {
        return;
    }
    double scale = 1.0;
    if (width >= kBitmapSideLimit || height >= kBitmapSideLimit) {
        scale = std::min(kBitmapSideLimit / width, kBitmapSideLimit / height);
    }
    if (!(scale > 0.0)) {
        return;  // a box beyond any image
    }
    mImageScale = scale;
    const auto size = IsPng(format) ? PngSize(outputFile) : std::nullopt;
    if (!size) {
        return;
    }
    mImageSize = std::make_pair(static_cast<double>(size->first), static_cast<double>(size->second));
    // The renderer keeps whole pixels of the scaled size. An image of
    // another size than foreseen was fitted when it is at the limit (its
    // longer side tells by how much), else not at all (a tool whose
    // renderer for the format has no limit).
    const double realWidth = size->first;
    const double realHeight = size->second;
    const bool foreseen = std::abs(std::floor(width * scale) - realWidth) <= 1.0 &&
                          std::abs(std::floor(height * scale) - realHeight) <= 1.0;
    if (foreseen) {
        return;
    }
    if (std::max(realWidth, realHeight) >= kBitmapSideLimit - 1.0) {
        mImageScale = width >= height ? realWidth / width : realHeight / height;
    } else {
        mImageScale = 1.0;
    }
}

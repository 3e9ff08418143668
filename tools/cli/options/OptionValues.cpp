/*
 * Turns the text of single option values into numbers, styles, pixels and format names. The number
 * readers let ParseWhole decide whether the whole text is a number, then apply their own range and
 * throw a VUsageError that quotes the text. StyleFromName compares with what StyleName returns, so
 * reading and writing a style agree, and ParseStyle adds the error to it.
 */
#include "tools/cli/options/OptionValues.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>

#include "platform/Unicode.h"
#include "tools/cli/common/UsageError.h"
#include "visualizer/CommandText.h"

namespace NOptionValues {
namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

}  // namespace

int ParseDpi(std::string_view text) {
    int dpi = 0;
    // "2400" passes; "96.5" stops in ParseWhole, while "-1" is a number for an int and fails on
    // the range.
    if (!ParseWhole(text, dpi) || dpi < MinDpi || dpi > MaxDpi) {
        throw VUsageError("--dpi: expected an integer from " + std::to_string(MinDpi) + " to " +
                          std::to_string(MaxDpi) + ", got " + Quoted(text));
    }
    return dpi;
}

// `style` keeps its value when no name matches. A new style has to be added to this list and to
// StyleName, which answers "full" for everything but Compact.
bool StyleFromName(std::string_view name, VLumivarStyle& style) {
    for (const VLumivarStyle candidate : {VLumivarStyle::Full, VLumivarStyle::Compact}) {
        if (name == StyleName(candidate)) {
            style = candidate;
            return true;
        }
    }
    return false;
}

std::string_view StyleName(VLumivarStyle style) {
    return style == VLumivarStyle::Compact ? "compact" : "full";
}

VLumivarStyle ParseStyle(std::string_view text) {
    VLumivarStyle style = VLumivarStyle::Full;
    if (!StyleFromName(text, style)) {
        throw VUsageError("--style: expected full or compact, got " + Quoted(text));
    }
    return style;
}

// The unsigned type makes ParseWhole refuse "-1" instead of wrapping it to a large id. Whether a
// document has the language is not looked at here.
unsigned int ParseLanguageId(std::string_view text) {
    unsigned int id = 0;
    if (!ParseWhole(text, id)) {
        throw VUsageError("--language: expected a decimal language id, got " + Quoted(text));
    }
    return id;
}

unsigned int ParseTimeout(std::string_view text) {
    unsigned int seconds = 0;
    if (!ParseWhole(text, seconds) || seconds > MaxTimeoutSeconds) {
        throw VUsageError("--timeout: expected whole seconds from 0 to " + std::to_string(MaxTimeoutSeconds) +
                          ", got " + Quoted(text));
    }
    return seconds;
}

VPixel ParsePixel(std::string_view text) {
    // Cutting at the first comma leaves a second one in the Y part, where ParseWhole refuses it:
    // "3,4,5" splits into "3" and "4,5". Negative numbers pass, blanks do not.
    const std::size_t comma = text.find(',');
    VPixel pixel{0, 0};
    if (comma == std::string_view::npos || !ParseWhole(text.substr(0, comma), pixel.mX) ||
        !ParseWhole(text.substr(comma + 1), pixel.mY)) {
        throw VUsageError("--at: expected two integers as X,Y, got " + Quoted(text));
    }
    return pixel;
}

std::string FormatForOutput(const std::string& outputFile) {
    std::string extension = std::filesystem::path(outputFile).extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    if (!NCommandText::IsFormatName(std::string_view(extension))) {
        return "png";
    }
    for (char& c : extension) {
        // tolower is undefined for a negative char, which a byte of a non-ASCII name can be, hence
        // the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool HasImageExtension(const std::string& file) {
    // The dot stays on, as the table's entries have it. Only the last extension counts, so
    // "a.png.txt" is no image.
    std::string extension = std::filesystem::path(file).extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    static constexpr std::string_view kImages[] = {".png", ".svg",  ".svgz", ".gif", ".jpg", ".jpeg", ".bmp", ".webp",
                                                   ".tif", ".tiff", ".ico",  ".pdf", ".ps",  ".eps",  ".gv",  ".dot"};
    return std::find(std::begin(kImages), std::end(kImages), extension) != std::end(kImages);
}

bool IsUtf8(std::string_view text) {
    // Ill-formed input comes back with U+FFFD in place of the bad bytes.
    return NPlatform::Utf8FromWide(NPlatform::WideFromUtf8(text)) == text;
}

}  // namespace NOptionValues

#include "tools/cli/OptionValues.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "tools/cli/UsageError.h"

namespace NOptionValues {
namespace {

// The whole text as a decimal integer of type T, an optional '-' allowed only
// for signed types; false when anything else is there or it is out of range.
template <class T>
bool ParseWhole(std::string_view text, T& value) {
    if (text.empty() || text.front() == '+') {
        return false;
    }
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, value, 10);
    return error == std::errc() && pStop == pEnd;
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

int ParseDpi(std::string_view text) {
    int dpi = 0;
    if (!ParseWhole(text, dpi) || dpi < MinDpi || dpi > MaxDpi) {
        throw VUsageError("--dpi: expected an integer from " + std::to_string(MinDpi) + " to " +
                          std::to_string(MaxDpi) + ", got " + Quoted(text));
    }
    return dpi;
}

unsigned int ParseLanguageId(std::string_view text) {
    unsigned int id = 0;
    // The unsigned target makes from_chars refuse a minus sign, so "-1" is an error and does not
    // wrap to a large id.
    if (!ParseWhole(text, id)) {
        throw VUsageError("--language: expected a decimal language id, got " + Quoted(text));
    }
    return id;
}

VPixel ParsePixel(std::string_view text) {
    const std::size_t comma = text.find(',');
    VPixel pixel{0, 0};
    // The split is at the first comma, so "1,2,3" leaves "2,3" for Y, which ParseWhole refuses.
    // Negative coordinates such as "-5,7" pass here.
    if (comma == std::string_view::npos || !ParseWhole(text.substr(0, comma), pixel.mX) ||
        !ParseWhole(text.substr(comma + 1), pixel.mY)) {
        throw VUsageError("--at: expected two integers as X,Y, got " + Quoted(text));
    }
    return pixel;
}

bool IsFormatName(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte < 0x80 && std::isalnum(byte) != 0) || c == ':' || c == '_' || c == '-' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

std::string FormatForOutput(const std::string& outputFile) {
    std::string extension = std::filesystem::path(outputFile).extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    if (!IsFormatName(extension)) {
        return "png";
    }
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool IsQuotable(std::string_view text) { return text.find_first_of("\"\r\n") == std::string_view::npos; }

}  // namespace NOptionValues

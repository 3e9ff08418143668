/*
 * Places the constant parameters of one request bit by bit and reports the first two that claim
 * the same bit. Each parameter's position texts are trimmed and parsed to numbers; a parameter
 * without usable ones is skipped, not reported. The rest share one table of bits, and the search
 * ends at the first bit already taken.
 */
#include "model/odx/OdxRules.h"

#include <charconv>
#include <cstring>
#include <map>
#include <string_view>

namespace Kelmar::NOdxRules {

namespace {

// Longer constants are not placed bit by bit; no request comes near it.
constexpr unsigned long kMaxBits = 1u << 16;

std::string_view Trimmed(const char* pText) {
    std::string_view text(pText);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Takes the whole text as a decimal number or gives nothing: a sign, trailing letters or a value
// too large for the type all fail, so "12" gives 12 and "12x" nothing.
std::optional<unsigned long> Number(std::string_view text) {
    unsigned long value = 0;
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, value);
    if (text.empty() || error != std::errc() || pStop != pEnd) {
        return std::nullopt;
    }
    return value;
}

bool IsCodedConst(const pugi::xml_node& param) {
    // The attribute counts under whatever namespace prefix it carries; the first match decides.
    for (pugi::xml_attribute attribute = param.first_attribute(); attribute; attribute = attribute.next_attribute()) {
        const std::string_view name = attribute.name();
        if (name == "type" || (name.size() > 5 && name.substr(name.size() - 5) == ":type")) {
            return std::strcmp(attribute.value(), "CODED-CONST") == 0;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> OverlappingConstants(const pugi::xml_node& request) {
    // Each bit of the message, as byte * 8 + bit from the byte's least
    // significant one, to the parameter that claimed it first.
    std::map<unsigned long, std::string_view> owners;
    for (const pugi::xml_node param : request.child("PARAMS").children("PARAM")) {
        if (!IsCodedConst(param)) {
            continue;
        }
        const std::optional<unsigned long> bytePosition = Number(Trimmed(param.child_value("BYTE-POSITION")));
        const std::string_view bitText = Trimmed(param.child_value("BIT-POSITION"));
        // A missing BIT-POSITION means 0, while one that is no number leaves the parameter
        // unplaced.
        const std::optional<unsigned long> bitPosition = bitText.empty() ? 0ul : Number(bitText);
        const pugi::xml_node codedType = param.child("DIAG-CODED-TYPE");
        const std::optional<unsigned long> bitLength = Number(Trimmed(codedType.child_value("BIT-LENGTH")));
        if (!bytePosition || !bitPosition || !bitLength || *bitLength == 0 || *bitPosition >= kMaxBits ||
            *bitLength > kMaxBits || *bytePosition > kMaxBits) {
            continue;
        }
        // Without the attribute the value is empty, which counts as high byte first.
        const bool highLow = std::string_view(codedType.attribute("IS-HIGHLOW-BYTE-ORDER").value()) != "false";
        const unsigned long fieldBytes = (*bitPosition + *bitLength + 7) / 8;
        const std::string_view name = Trimmed(param.child_value("SHORT-NAME"));
        for (unsigned long bit = *bitPosition; bit < *bitPosition + *bitLength; ++bit) {
            // With the high byte first, the least significant bits lie in the field's last byte.
            // At byte 2, bit 4, length 8, the field takes 2 bytes: bits 4 to 7 fall in byte 3, and
            // bits 8 to 11 become bits 0 to 3 of byte 2.
            const unsigned long byteInField = highLow ? fieldBytes - 1 - bit / 8 : bit / 8;
            const unsigned long byte = *bytePosition + byteInField;
            // When the key is taken, the table stays as it is and `owner` points to the earlier
            // entry.
            const auto [owner, fresh] = owners.emplace(byte * 8 + bit % 8, name);
            if (!fresh) {
                return "constants \"" + std::string(owner->second) + "\" and \"" + std::string(name) +
                       "\" both set bit " + std::to_string(bit % 8) + " of byte " + std::to_string(byte);
            }
        }
    }
    return std::nullopt;
}

}  // namespace Kelmar::NOdxRules

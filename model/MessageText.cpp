/*
 * Makes text fit for messages in a single pass. Each step either copies one whole UTF-8 sequence
 * or escapes one byte, so malformed input never stops it.
 */
#include "model/MessageText.h"

#include "platform/CodeUnits.h"

namespace Kelmar::NMessageText {

std::string Printable(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Control characters too are written as \xHH.
        const std::size_t length = lead < 0x20 || lead == 0x7F ? 0 : NCodeUnits::Utf8SequenceLength(text, i);
        const bool wellFormed = length != 0;
        if (wellFormed) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\\x";
            out += kDigits[lead >> 4];
            out += kDigits[lead & 0x0F];
            // Moves on by one byte only, so a valid character right after a bad byte is kept.
            ++i;
        }
    }
    return out;
}

}  // namespace Kelmar::NMessageText

#include "model/MessageText.h"

namespace Kelmar::NMessageText {

std::string Printable(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        if (lead >= 0x20 && lead < 0x7F) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        }
        bool wellFormed = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;  // a continuation byte
        }
        if (wellFormed && length >= 3) {
            // Reject overlong forms, surrogates and values above U+10FFFF.
            const auto second = static_cast<unsigned char>(text[i + 1]);
            wellFormed = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0) &&
                         !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (wellFormed) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\\x";
            out += kDigits[lead >> 4];
            out += kDigits[lead & 0x0F];
            ++i;
        }
    }
    return out;
}

}  // namespace Kelmar::NMessageText

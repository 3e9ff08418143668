/*
 * Replaces control characters by visible escapes while the text is still wide, then converts the
 * result to UTF-8.
 */
#include "tools/cli/common/PrintableText.h"

#include "platform/Unicode.h"

namespace NPrintableText {

std::string Utf8(std::wstring_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::wstring visible;
    visible.reserve(text.size());
    for (const wchar_t unit : text) {
        const auto code = static_cast<unsigned long>(unit);
        // No code above 0x9F gets here, so two hex digits are enough: 0x1B splits into 1 and B and
        // becomes \x1B.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            visible += L"\\x";
            visible += static_cast<wchar_t>(kDigits[(code >> 4) & 0x0F]);
            visible += static_cast<wchar_t>(kDigits[code & 0x0F]);
        } else {
            visible += unit;
        }
    }
    return NPlatform::Utf8FromWide(visible);
}

}  // namespace NPrintableText

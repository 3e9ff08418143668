/*
 * Escapes text for the place it is written to, in one pass over its bytes, so that characters
 * added by an escape are not escaped again. Both URL functions share one encoder and differ in
 * whether "/" is kept.
 */
#include "tools/cli/common/WebText.h"

namespace NWebText {

// The backslash is escaped too, or one in the text would join with the next character: a_b|c
// becomes a\_b\|c.
std::string Markdown(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '|' || c == '\\' || c == '*' || c == '_' || c == '`') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

// "a<b & c" becomes "a&lt;b &amp; c"; the "&" of "&lt;" is output and is not looked at again.
std::string Html(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

namespace {

// Letters, digits, "-", "_", "." and "~" as they are, and `alsoKept`; every
// other byte percent-encoded.
std::string PercentEncoded(const std::string& text, char alsoKept) {
    static const char* const pHex = "0123456789ABCDEF";
    std::string url;
    for (const char c : text) {
        // char may be signed, and a negative value would index outside the digits below.
        const auto byte = static_cast<unsigned char>(c);
        // '\0' as alsoKept means that nothing more is kept; a zero byte in the text is still
        // encoded, as %00.
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~' || (alsoKept != '\0' && c == alsoKept)) {
            url += c;
        } else {
            url += '%';
            // The high half comes first: the UTF-8 bytes C3 A9 become %C3%A9.
            url += pHex[byte >> 4];
            url += pHex[byte & 0x0F];
        }
    }
    return url;
}

}  // namespace

std::string UrlPath(const std::string& text) {
    return PercentEncoded(text, '/');
}

// "a/b" becomes "a%2Fb" here, while UrlPath keeps it as it is.
std::string UrlQueryValue(const std::string& text) {
    return PercentEncoded(text, '\0');
}

}  // namespace NWebText

#include "model/Utf16.h"

#include <cstdint>

namespace Kelmar::NUtf16 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendCodePoint(std::wstring& out, char32_t cp) {
    if (cp > 0x10FFFF) {
        cp = kReplacement;
    }
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

}  // namespace

std::wstring Normalize(std::wstring text) {
    if constexpr (sizeof(wchar_t) == 2) {
        return text;
    } else {
        bool wide = false;
        for (wchar_t unit : text) {
            if (static_cast<std::uint32_t>(unit) > 0xFFFF) {
                wide = true;
                break;
            }
        }
        if (!wide) {
            return text;
        }
        std::wstring out;
        out.reserve(text.size() + 8);
        for (wchar_t unit : text) {
            AppendCodePoint(out, static_cast<char32_t>(static_cast<std::uint32_t>(unit)));
        }
        return out;
    }
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        }
        std::size_t used = 1;
        bool ok = length != 0;
        while (ok && used < length) {
            if (i + used >= n) {
                ok = false;
                break;
            }
            const auto next = static_cast<unsigned char>(text[i + used]);
            if ((next & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
            ++used;
        }
        if (ok && (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        AppendCodePoint(out, ok ? cp : kReplacement);
        i += used;
    }
    return out;
}

}  // namespace Kelmar::NUtf16

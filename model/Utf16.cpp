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

}  // namespace Kelmar::NUtf16

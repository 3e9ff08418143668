#include "model/Utf16.h"

#include <cstdint>
#include <utility>

#include "platform/CodeUnits.h"

namespace Kelmar::NUtf16 {

namespace {

// A template, so that the branch for the other width of wchar_t is never
// instantiated (nor checked against the range of this one).
template <typename Unit>
std::wstring NormalizeUnits(std::wstring text) {
    if constexpr (sizeof(Unit) == 2) {
        return text;
    } else {
        bool wide = false;
        for (Unit unit : text) {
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
        for (Unit unit : text) {
            NCodeUnits::PutUtf16(static_cast<char32_t>(static_cast<std::uint32_t>(unit)), [&out](char16_t half) {
                out.push_back(static_cast<wchar_t>(half));
                return true;
            });
        }
        return out;
    }
}

}  // namespace

std::wstring Normalize(std::wstring text) {
    return NormalizeUnits<wchar_t>(std::move(text));
}

}  // namespace Kelmar::NUtf16

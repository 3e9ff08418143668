/*
 * Brings wide text to UTF-16 code units where wchar_t is wider than 16 bits, and passes it through
 * as it is elsewhere. All three functions first scan for a unit above 0xFFFF and share one
 * splitting loop, so the length that one reports is the length the others write.
 */
#include "model/Utf16.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/CodeUnits.h"

namespace Kelmar::NUtf16 {

namespace {

// Templates, so that the branch for the other width of wchar_t is never
// instantiated (nor checked against the range of this one).
template <typename Unit>
bool HasWideUnits(std::wstring_view text) {
    if constexpr (sizeof(Unit) == 2) {
        return false;
    } else {
        for (Unit unit : text) {
            if (static_cast<std::uint32_t>(unit) > 0xFFFF) {
                return true;
            }
        }
        return false;
    }
}

// Calls `emit` with each UTF-16 unit of `text`.
template <typename Unit, class Emit>
void ForEachUtf16Unit(std::wstring_view text, Emit emit) {
    for (Unit unit : text) {
        if constexpr (sizeof(Unit) == 2) {
            emit(unit);
        } else {
            // One or two halves come out of each unit: U+1F600 gives 0xD83D, then 0xDE00.
            NCodeUnits::PutUtf16(static_cast<char32_t>(static_cast<std::uint32_t>(unit)), [&emit](char16_t half) {
                emit(static_cast<wchar_t>(half));
                return true;
            });
        }
    }
}

}  // namespace

std::wstring Normalize(std::wstring text) {
    if (!HasWideUnits<wchar_t>(text)) {
        return text;
    }
    std::wstring out;
    // Text has at least its old length after splitting; the spare eight take that many pairs
    // before the string must grow.
    out.reserve(text.size() + 8);
    ForEachUtf16Unit<wchar_t>(text, [&out](wchar_t unit) { out.push_back(unit); });
    return out;
}

std::size_t NormalizedLength(std::wstring_view text) {
    if (!HasWideUnits<wchar_t>(text)) {
        return text.size();
    }
    std::size_t length = 0;
    ForEachUtf16Unit<wchar_t>(text, [&length](wchar_t) { ++length; });
    return length;
}

wchar_t* NormalizeInto(std::wstring_view text, wchar_t* pOut) {
    if (!HasWideUnits<wchar_t>(text)) {
        return std::copy(text.begin(), text.end(), pOut);
    }
    // Captured by reference, so that pOut ends behind the last unit written.
    ForEachUtf16Unit<wchar_t>(text, [&pOut](wchar_t unit) { *pOut++ = unit; });
    return pOut;
}

}  // namespace Kelmar::NUtf16

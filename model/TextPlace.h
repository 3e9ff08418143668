// Where a byte of a UTF-8 text stands for a reader, as the loaders' messages
// give it: the line and column, both from 1, the column in characters. A
// byte-order mark at the start is no character of the first line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Kelmar {

class VTextPlace {
public:
    // The place of the byte at `offset` (at most the text's end).
    static VTextPlace Of(std::string_view text, std::size_t offset) {
        VTextPlace place;
        place.Pass(text, 0, std::min(offset, text.size()));
        return place;
    }

    // Moves on over the bytes [from, to) of `text`, which follow the place
    // so far.
    void Pass(std::string_view text, std::size_t from, std::size_t to) {
        if (from == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") {
            from = std::min<std::size_t>(3, to);
        }
        for (std::size_t i = from; i < to; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte == '\n') {
                ++mLine;
                mColumn = 1;
            } else if ((byte & 0xC0) != 0x80) {
                ++mColumn;
            }
        }
    }

    std::size_t Line() const { return mLine; }
    std::size_t Column() const { return mColumn; }

private:
    std::size_t mLine = 1;
    std::size_t mColumn = 1;
};

}  // namespace Kelmar

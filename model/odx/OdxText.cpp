/*
 * Scans raw XML text once, from the front, and reports the first fault it meets. The declared
 * encoding is settled first, since it decides whether bytes from 0x80 up must form UTF-8. Plain
 * runs are skipped eight bytes at a time; bytes that need a closer look go to the checks for
 * sequences, references and markup declarations. What these checks leave alone is left to the
 * parser.
 */
#include "model/odx/OdxText.h"

#include <cstdint>
#include <cstring>

#include "platform/CodeUnits.h"

namespace Kelmar::NOdxText {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// Whether a byte of the word equals `byte`.
constexpr std::uint64_t HasByte(std::uint64_t word, unsigned char byte) {
    // Bytes equal to `byte` become 0 here. Taking 1 from a 0 byte sets its high bit, and ~x drops
    // bytes whose high bit was set before. A borrow may also mark the byte above a match, so the
    // result tells whether there is a match, not where.
    const std::uint64_t x = word ^ (kOnes * byte);
    return (x - kOnes) & ~x & kHighs;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// The parser converts text whose declaration names this encoding, as the
// parser tells it: either name, the letters in any case.
bool DeclaresLatin1(std::string_view text) {
    // The declaration counts only at the very start; a blank before it gives false.
    if (!StartsWith(text, 0, "<?xml")) {
        return false;
    }
    const std::string_view declaration = text.substr(0, text.find("?>"));
    const std::size_t attribute = declaration.find("encoding");
    if (attribute == std::string_view::npos) {
        return false;
    }
    const std::size_t quote = declaration.find_first_of("\"'", attribute);
    if (quote == std::string_view::npos) {
        return false;
    }
    // An unclosed quote leaves the name empty, which matches neither encoding.
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    std::string name(declaration.substr(quote + 1, end == std::string_view::npos ? 0 : end - quote - 1));
    for (char& c : name) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return name == "iso-8859-1" || name == "latin1";
}

VTextFault IllFormedUtf8(std::string_view text, std::size_t at) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(text[at]);
    return VTextFault{at, std::string("malformed XML: ill-formed UTF-8 byte \\x") + kDigits[byte >> 4] +
                              kDigits[byte & 0x0F]};
}

// A reference at `at` ("&" then "#" and digits, or a name, then ";"); only
// complete ones are looked at, as the parser takes the others as text.
std::optional<VTextFault> ReferenceFault(std::string_view text, std::size_t at) {
    // No reference this reader could take is longer.
    const std::size_t end = text.substr(at, 64).find(';');
    // `end` counts from the "&": for "&#65;" it is 4, the reference has 5 characters and the body
    // is "#65".
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view reference = text.substr(at, end + 1);
    const std::string_view body = reference.substr(1, reference.size() - 2);
    if (!body.empty() && body[0] == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (const char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
                digit = (c | 0x20) - 'a' + 10;
            }
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            // Stopping here keeps the 32-bit value from wrapping round to an allowed one, however
            // many digits follow.
            if (value > NCodeUnits::kMaxCodePoint) {
                break;
            }
        }
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > NCodeUnits::kMaxCodePoint) {
            return VTextFault{at,
                              "malformed XML: " + std::string(reference) + " refers to a character XML does not allow"};
        }
        return std::nullopt;
    }
    if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos") {
        return std::nullopt;
    }
    for (const char c : body) {
        // Text like "a & b; c" is no reference: a name has no blanks or markup.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '&' || c == '"' || c == '\'') {
            return std::nullopt;
        }
    }
    return VTextFault{at, "malformed XML: the entity " + std::string(reference) + " is not declared"};
}

}  // namespace

std::optional<VTextFault> FindFault(std::string_view text) {
    // In UTF-16 or UTF-32 the "<" that opens the text carries NUL bytes, so one among the first
    // four marks text this byte-wise scan cannot judge.
    if (text.substr(0, 4).find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const bool utf8 = !DeclaresLatin1(text);
    std::size_t i = 0;
    while (i < text.size()) {
        // Most text is ASCII without references or markup declarations: a
        // word at a time past it.
        if (i + 8 <= text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            // Looks for "!" rather than "<", which begins every tag and would stop the fast path
            // far more often. A "<" that ends a skipped word is not lost, as the "!" branch looks
            // back at the byte before it.
            if (((word & kHighs) | HasByte(word, '&') | HasByte(word, '!')) == 0) {
                i += 8;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            // In Latin-1 each byte is a character, so none can be ill-formed.
            const std::size_t length = utf8 ? NCodeUnits::Utf8SequenceLength(text, i) : 1;
            if (length == 0) {
                return IllFormedUtf8(text, i);
            }
            i += length;
        } else if (byte == '&') {
            if (std::optional<VTextFault> fault = ReferenceFault(text, i)) {
                return fault;
            }
            // Steps over the "&" alone; the rest of the reference passes as plain text.
            ++i;
        } else if (byte == '!' && i > 0 && text[i - 1] == '<') {
            std::string_view close;
            if (StartsWith(text, i, "!--")) {
                close = "-->";
            } else if (StartsWith(text, i, "![CDATA[")) {
                close = "]]>";
            } else if (StartsWith(text, i, "!ENTITY")) {
                return VTextFault{i - 1,
                                  "the document type declaration declares entities, which this reader does not "
                                  "expand"};
            }
            // Other declarations, such as a DOCTYPE, are entered rather than skipped, so that an
            // entity declaration inside is still met.
            if (close.empty()) {
                ++i;
                continue;
            }
            const std::size_t end = text.find(close, i + 1);
            // The parser reports one left open.
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            // What they hold is checked as UTF-8 all the same.
            if (utf8) {
                // No well-formed sequence can run past `end`: the closing mark begins with an
                // ASCII character, which cannot continue one.
                for (std::size_t k = i; k < end;) {
                    const std::size_t length = NCodeUnits::Utf8SequenceLength(text, k);
                    if (length == 0) {
                        return IllFormedUtf8(text, k);
                    }
                    k += length;
                }
            }
            // Resuming after the closing mark keeps an "&" or an entity declaration inside the
            // comment or CDATA section from being taken for markup.
            i = end + close.size();
        } else {
            ++i;
        }
    }
    return std::nullopt;
}

}  // namespace Kelmar::NOdxText

// The constant bytes of a request: each parameter's place and width, its
// coded value packed into bits, the compu methods a physical value goes through.
#include "model/odx/OdxReaderParts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kelmar::NOdx::NReader {

std::string_view VReader::XsiType(const Node& node) {
    pugi::xml_attribute type = node.attribute("xsi:type");
    for (pugi::xml_attribute attribute = node.first_attribute(); !type && attribute;
         attribute = attribute.next_attribute()) {
        const std::string_view name = attribute.name();
        if (name.size() > 5 && name.substr(name.size() - 5) == ":type") {
            type = attribute;
        }
    }
    return type.value();
}

// The number a value gives in `bits` bits (at most 64): decimal or "0x"
// hex, a negative one of a signed type in two's complement.
std::optional<std::uint64_t> VReader::CodedNumber(std::string_view value, bool isSigned, unsigned int bits) {
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    if (isSigned && !value.empty() && value[0] == '-') {
        const std::optional<std::int64_t> negative = ParseNumber<std::int64_t>(value);
        if (!negative || (bits < 64 && *negative < -(std::int64_t{1} << (bits - 1)))) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(*negative) & mask;
    }
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const std::optional<std::uint64_t> number =
        ParseNumber<std::uint64_t>(hex ? value.substr(2) : value, hex ? 16 : 10);
    if (!number || (*number & ~mask) != 0) {
        return std::nullopt;
    }
    return number;
}

// The value of the parameter's `pValueElement`, coded as `codedType`
// codes it: its BIT-LENGTH bits start `bitPosition` bits above the least
// significant bit of the field, which is read in the coded type's byte
// order (IS-HIGHLOW-BYTE-ORDER, big-endian unless "false").
// `pCoded`, when given, is the coded value worked out from the element's
// physical one, which messages still name.
VReader::VParamBits VReader::CodedBits(const Node& param, const VOdxContainer& container, const Node& codedType,
                                       const char* pValueElement, unsigned int bitPosition, const std::string* pCoded) {
    if (!codedType) {
        return {std::nullopt, "has no DIAG-CODED-TYPE"};
    }
    if (const std::string_view kind = XsiType(codedType); !kind.empty() && kind != "STANDARD-LENGTH-TYPE") {
        return {std::nullopt, "has a DIAG-CODED-TYPE of kind " + Quoted(kind) + ", whose length is not fixed"};
    }
    if (codedType.child("BIT-MASK")) {
        return {std::nullopt, "has a BIT-MASK"};
    }
    const std::string_view bitText = ChildText(codedType, "BIT-LENGTH");
    const std::optional<unsigned int> bits = ParseNumber<unsigned int>(bitText);
    if (!bits || *bits == 0) {
        return {std::nullopt, "has no BIT-LENGTH above 0"};
    }
    const std::string_view baseType = codedType.attribute("BASE-DATA-TYPE").value();
    const std::string_view value = pCoded ? std::string_view(*pCoded) : ChildText(param, pValueElement);
    const std::string valueText = std::string(pValueElement) + " " + Quoted(ChildText(param, pValueElement)) +
                                  (pCoded ? " (coded " + *pCoded + ")" : std::string());
    VFieldBits field;
    if (baseType == "A_BYTEFIELD") {
        if (bitPosition != 0 || *bits % 8 != 0) {
            return {std::nullopt, "is an A_BYTEFIELD that does not fill whole bytes"};
        }
        if (value.size() % 2 != 0) {
            Fail(param, container, valueText + " is not hex bytes");
        }
        for (std::size_t i = 0; i < value.size(); i += 2) {
            const std::optional<unsigned int> byte = ParseNumber<unsigned int>(value.substr(i, 2), 16);
            if (!byte) {
                Fail(param, container, valueText + " is not hex bytes");
            }
            field.bytes.push_back(static_cast<std::uint8_t>(*byte));
        }
        if (field.bytes.size() != *bits / 8) {
            Fail(param, container, valueText + " does not have BIT-LENGTH " + std::to_string(*bits));
        }
        field.mask.assign(field.bytes.size(), 0xFF);
        return {std::move(field), {}};
    }
    if (baseType != "A_UINT32" && baseType != "A_INT32") {
        return {std::nullopt, "has BASE-DATA-TYPE " + Quoted(baseType) + ", which the request bytes do not code"};
    }
    if (*bits > 64) {
        Fail(param, container, "BIT-LENGTH " + std::to_string(*bits) + " is too long for a " + std::string(baseType));
    }
    if (bitPosition + *bits > 64) {
        Fail(param, container,
             "BIT-POSITION " + std::to_string(bitPosition) + " and BIT-LENGTH " + std::to_string(*bits) +
                 " reach beyond 64 bits");
    }
    const std::uint64_t valueMask = *bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << *bits) - 1;
    const std::optional<std::uint64_t> number = CodedNumber(value, baseType == "A_INT32", *bits);
    if (!number) {
        Fail(param, container, valueText + " is not a number of BIT-LENGTH " + std::to_string(*bits));
    }
    const std::size_t length = (bitPosition + *bits + 7) / 8;
    const std::uint64_t placed = *number << bitPosition;
    const std::uint64_t placedMask = valueMask << bitPosition;
    const std::string_view highLow = Trim(codedType.attribute("IS-HIGHLOW-BYTE-ORDER").value());
    const bool bigEndian = highLow != "false" && highLow != "0";
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t shift = 8 * (bigEndian ? length - 1 - i : i);
        field.bytes.push_back(static_cast<std::uint8_t>((placed >> shift) & 0xFF));
        field.mask.push_back(static_cast<std::uint8_t>((placedMask >> shift) & 0xFF));
    }
    return {std::move(field), {}};
}

// A CODED-CONST, or a PHYS-CONST whose DOP's COMPU-METHOD is IDENTICAL, so
// that its physical value is also its coded one.
VReader::VParamBits VReader::ParamBits(const Node& param, VOdxContainer& container) {
    const std::string_view type = XsiType(param);
    if (type != "CODED-CONST" && type != "PHYS-CONST") {
        return {};
    }
    unsigned int bitPosition = 0;
    if (const Node bitNode = param.child("BIT-POSITION")) {
        const std::optional<unsigned int> parsed = ParseNumber<unsigned int>(Trim(bitNode.child_value()));
        if (!parsed || *parsed > 64) {
            Fail(bitNode, container,
                 "BIT-POSITION " + Quoted(Trim(bitNode.child_value())) + " is not a number from 0 to 64");
        }
        bitPosition = *parsed;
    }
    if (type == "CODED-CONST") {
        return CodedBits(param, container, param.child("DIAG-CODED-TYPE"), "CODED-VALUE", bitPosition);
    }
    const Node dopRef = param.child("DOP-REF");
    if (!dopRef) {
        return {std::nullopt, "is a PHYS-CONST without a DOP-REF"};
    }
    VOdxContainer* pDopContainer = nullptr;
    const Node dop = Resolve(dopRef, container, {"DATA-OBJECT-PROP", "DTC-DOP"}, &pDopContainer);
    const std::string_view category = ChildText(dop.child("COMPU-METHOD"), "CATEGORY");
    if (category == "LINEAR") {
        const std::optional<std::string> coded =
            LinearCoded(dop.child("COMPU-METHOD"), ChildText(param, "PHYS-CONSTANT-VALUE"));
        const std::string what = "is a PHYS-CONST whose " + std::string(dop.name()) + " " + Quoted(ShortName(dop)) +
                                 " has a LINEAR COMPU-METHOD that ";
        if (!coded) {
            return {std::nullopt,
                    what + "gives no whole coded value for " + Quoted(ChildText(param, "PHYS-CONSTANT-VALUE"))};
        }
        const Node codedType = dop.child("DIAG-CODED-TYPE");
        const std::optional<unsigned int> bits = ParseNumber<unsigned int>(ChildText(codedType, "BIT-LENGTH"));
        if (bits && *bits > 0 && *bits <= 64 &&
            !CodedNumber(*coded, codedType.attribute("BASE-DATA-TYPE").value() == std::string_view("A_INT32"), *bits)) {
            return {std::nullopt, what + "gives the coded value " + *coded + ", which does not fit its " +
                                      std::to_string(*bits) + " bits"};
        }
        return CodedBits(param, container, dop.child("DIAG-CODED-TYPE"), "PHYS-CONSTANT-VALUE", bitPosition, &*coded);
    }
    if (category != "IDENTICAL") {
        return {std::nullopt, "is a PHYS-CONST whose " + std::string(dop.name()) + " " + Quoted(ShortName(dop)) +
                                  " has COMPU-METHOD CATEGORY " + Quoted(category) +
                                  ", not \"IDENTICAL\" or \"LINEAR\""};
    }
    return CodedBits(param, container, dop.child("DIAG-CODED-TYPE"), "PHYS-CONSTANT-VALUE", bitPosition);
}

std::optional<VReader::VFraction> VReader::ExactNumber(std::string_view text) {
    VFraction number{0, 1};
    std::size_t at = 0;
    const bool negative = !text.empty() && (text[0] == '-' || text[0] == '+') && text[at++] == '-';
    bool digits = false;
    bool fraction = false;
    const auto times10 = [](std::int64_t& value) { return !__builtin_mul_overflow(value, 10, &value); };
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        if (!times10(number.numerator) || __builtin_add_overflow(number.numerator, c - '0', &number.numerator) ||
            (fraction && !times10(number.denominator))) {
            return std::nullopt;
        }
        digits = true;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::string_view exponentText = text.substr(at + 1);
        if (!exponentText.empty() && exponentText[0] == '+') {
            exponentText.remove_prefix(1);
        }
        const std::optional<int> exponent = ParseNumber<int>(exponentText);
        if (!exponent || *exponent > 18 || *exponent < -18) {
            return std::nullopt;
        }
        for (int i = 0; i < (*exponent < 0 ? -*exponent : *exponent); ++i) {
            if (!times10(*exponent < 0 ? number.denominator : number.numerator)) {
                return std::nullopt;
            }
        }
        at = text.size();
    }
    if (!digits || at != text.size()) {
        return std::nullopt;
    }
    number.numerator = negative ? -number.numerator : number.numerator;
    return number;
}

// The coded value of a physical one under a LINEAR method, physical =
// (offset + factor * coded) / denominator: the inverse, when that is a
// whole number, in decimal; otherwise (or past 64 bits) none.
std::optional<std::string> VReader::LinearCoded(const Node& method, std::string_view physical) {
    const Node coeffs = method.child("COMPU-INTERNAL-TO-PHYS")
                            .child("COMPU-SCALES")
                            .child("COMPU-SCALE")
                            .child("COMPU-RATIONAL-COEFFS");
    std::vector<std::string_view> numerator;
    for (const Node v : coeffs.child("COMPU-NUMERATOR").children("V")) {
        numerator.push_back(Trim(v.child_value()));
    }
    const Node denominatorNode = coeffs.child("COMPU-DENOMINATOR").child("V");
    if (numerator.size() != 2) {
        return std::nullopt;
    }
    VFraction parts[4] = {{0, 1}, {0, 1}, {0, 1}, {1, 1}};  // physical, offset, factor, denominator
    const std::string_view texts[4] = {Trim(physical), numerator[0], numerator[1],
                                       denominatorNode ? Trim(denominatorNode.child_value()) : "1"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<VFraction> part = ExactNumber(texts[i]);
        if (!part) {
            return std::nullopt;
        }
        parts[i] = *part;
    }
    const VFraction* phys = &parts[0];
    const VFraction* offset = &parts[1];
    const VFraction* factor = &parts[2];
    const VFraction* denominator = &parts[3];
    if (factor->numerator == 0 || denominator->numerator == 0) {
        return std::nullopt;
    }
    // coded = (phys * denominator - offset) / factor as one fraction
    // top / bottom, every step checked for overflow.
    std::int64_t pd = 0, pdDen = 0, left = 0, right = 0, common = 0, top = 0, bottom = 0;
    if (__builtin_mul_overflow(phys->numerator, denominator->numerator, &pd) ||
        __builtin_mul_overflow(phys->denominator, denominator->denominator, &pdDen) ||
        __builtin_mul_overflow(pd, offset->denominator, &left) ||
        __builtin_mul_overflow(offset->numerator, pdDen, &right) ||
        __builtin_mul_overflow(pdDen, offset->denominator, &common) || __builtin_sub_overflow(left, right, &left) ||
        __builtin_mul_overflow(left, factor->denominator, &top) ||
        __builtin_mul_overflow(common, factor->numerator, &bottom) || (bottom == -1 && top == INT64_MIN) ||
        top % bottom != 0) {
        return std::nullopt;
    }
    return std::to_string(top / bottom);
}

// The request's leading constants packed into bytes, in byte order from
// byte 0 on. A byte constants fill in part keeps its other bits 0. The
// bytes end before the first byte no constant touches, at the first
// parameter that is no constant, and before a constant whose bits overlap
// an earlier one's; a constant that ends them so is a warning.
// Once per request, so that services sharing it warn once.
const std::vector<std::uint8_t>& VReader::RequestBytes(const Node& request, VOdxContainer& container) {
    if (const auto found = mRequestBytes.find(request); found != mRequestBytes.end()) {
        return found->second;
    }
    struct VPart {
        std::size_t position;
        Node param;
        VParamBits bits;
    };
    std::vector<VPart> parts;
    std::optional<std::size_t> next = 0;  // where a parameter without BYTE-POSITION goes
    for (const Node param : request.child("PARAMS").children("PARAM")) {
        std::optional<std::size_t> position = next;
        if (const Node bytePosition = param.child("BYTE-POSITION")) {
            position = ParseNumber<std::size_t>(Trim(bytePosition.child_value()));
            if (!position) {
                Fail(bytePosition, container,
                     "BYTE-POSITION " + Quoted(Trim(bytePosition.child_value())) + " is not an unsigned number");
            }
        }
        VParamBits bits = ParamBits(param, container);
        next = (position && bits.bits) ? std::optional<std::size_t>(*position + bits.bits->bytes.size()) : std::nullopt;
        parts.push_back(VPart{position.value_or(SIZE_MAX), param, std::move(bits)});
    }
    std::stable_sort(parts.begin(), parts.end(),
                     [](const VPart& a, const VPart& b) { return a.position < b.position; });
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> mask;
    std::size_t touched = 0;  // the bytes from 0 on that constants touch
    const auto endsEarly = [&](const VPart& part, const std::string& what) {
        Warn(container, "request " + Quoted(ShortName(request)) + ": parameter " + Quoted(ShortName(part.param)) + " " +
                            what + "; the request bytes end before byte " + std::to_string(part.position));
    };
    for (const VPart& part : parts) {
        if (part.position > touched) {
            break;
        }
        if (!part.bits.bits) {
            touched = part.position;
            if (!part.bits.unreadable.empty()) {
                endsEarly(part, part.bits.unreadable);
            }
            break;
        }
        const VFieldBits& field = *part.bits.bits;
        if (bytes.size() < part.position + field.bytes.size()) {
            bytes.resize(part.position + field.bytes.size());
            mask.resize(bytes.size());
        }
        bool overlaps = false;
        for (std::size_t i = 0; i < field.bytes.size() && !overlaps; ++i) {
            overlaps = (mask[part.position + i] & field.mask[i]) != 0;
        }
        if (overlaps) {
            touched = part.position;
            endsEarly(part, "overlaps the bits of an earlier constant");
            if (mpSources) {
                mpSources->AddFinding(VFormatFinding{"odx-overlapping-constants", true,
                                                     "request " + Quoted(ShortName(request)) + ": parameter " +
                                                         Quoted(ShortName(part.param)) +
                                                         " sets bits an earlier constant sets",
                                                     Location(part.param), nullptr});
            }
            break;
        }
        for (std::size_t i = 0; i < field.bytes.size(); ++i) {
            bytes[part.position + i] |= field.bytes[i];
            mask[part.position + i] |= field.mask[i];
        }
        while (touched < mask.size() && mask[touched] != 0) {
            ++touched;
        }
    }
    bytes.resize(std::min(touched, bytes.size()));
    return mRequestBytes.emplace(request, std::move(bytes)).first->second;
}

VProtocolService& VReader::ProtocolFor(std::vector<std::uint8_t> bytes) {
    std::string key(bytes.begin(), bytes.end());
    if (const auto found = mProtocols.find(key); found != mProtocols.end()) {
        return *found->second;
    }
    std::wstring id = L"Req";
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    for (const std::uint8_t byte : bytes) {
        id += L'_';
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0x0F];
    }
    VProtocolService* pProtocol = mpDoc->AddProtocolService(id, bytes);
    mProtocols.emplace(std::move(key), pProtocol);
    return *pProtocol;
}

}  // namespace Kelmar::NOdx::NReader

// The request generator: a service's request bytes as text.
#include <atomic>

#include "model/Kelmar.h"

namespace Kelmar {

namespace {

// The counters are shared by all generators and atomic, so updates from several threads are not
// lost.
std::atomic<long> gLiveGenerators{0};
std::atomic<long> gMadeGenerators{0};
std::atomic<long> gGenerateCalls{0};

// Writes the high digit first and puts a space only between bytes: 0x2A added to "22" gives "22
// 2A".
void AppendByte(std::wstring& text, std::uint8_t byte) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    if (!text.empty()) {
        text.push_back(L' ');
    }
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
}

}  // namespace

VOpGenerateServiceAbstractVisitor::VOpGenerateServiceAbstractVisitor(VDiagInstance& instance) : mInstance(instance) {
    ++gLiveGenerators;
    ++gMadeGenerators;
}

VOpGenerateServiceAbstractVisitor::~VOpGenerateServiceAbstractVisitor() {
    --gLiveGenerators;
}

void VOpGenerateServiceAbstractVisitor::Generate(unsigned int staticValue, VProtocolService& protocolService) {
    ++gGenerateCalls;
    std::wstring text;
    // Three characters per byte cover two digits and a space, so the appends below need no further
    // allocation.
    text.reserve(3 * (protocolService.Request().size() + sizeof staticValue));
    for (std::uint8_t byte : protocolService.Request()) {
        AppendByte(text, byte);
    }
    if (mInstance.GetStaticValue()) {
        int shift = 8 * (static_cast<int>(sizeof staticValue) - 1);
        // Skips leading zero bytes but stops at the lowest one, so 0 still gives "00". For 0x1234
        // in four bytes, shift falls from 24 to 8 and the loop below writes "12 34".
        while (shift > 0 && (staticValue >> shift) == 0) {
            shift -= 8;
        }
        for (; shift >= 0; shift -= 8) {
            AppendByte(text, static_cast<std::uint8_t>((staticValue >> shift) & 0xFF));
        }
    }
    // Replaced only once complete, so a throw above leaves the previous text.
    mRequestText = std::move(text);
}

long VOpGenerateServiceAbstractVisitor::LiveCount() {
    return gLiveGenerators.load();
}

long VOpGenerateServiceAbstractVisitor::MadeCount() {
    return gMadeGenerators.load();
}

long VOpGenerateServiceAbstractVisitor::GenerateCount() {
    return gGenerateCalls.load();
}

}  // namespace Kelmar

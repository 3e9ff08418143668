// The description loader on arbitrary bytes: a document or one message,
// never a crash, a leak or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/EcuDocLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(pData), size);
    const Kelmar::VLoadResult result = Kelmar::LoadEcuDocText(text, "fuzz.json");
    // Exactly one of the two, and a message that stays on one line.
    if ((result.doc == nullptr) == result.error.empty() || result.error.find_first_of('\n') != std::string::npos ||
        result.error.find('\0') != std::string::npos) {
        std::abort();
    }
    for (const std::string& warning : result.warnings) {
        if (result.doc == nullptr || warning.find_first_of('\n') != std::string::npos ||
            warning.find('\0') != std::string::npos) {
            std::abort();
        }
    }
    if (result.doc != nullptr) {
        // Walk what was read, as the component does.
        Kelmar::VEcuDocTraverser traverser;
        result.doc->Accept(traverser);
    }
    return 0;
}

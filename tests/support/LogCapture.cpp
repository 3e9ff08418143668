/*
 * Collects entries by installing a sink for the lifetime of a VLogCapture. The sink shares
 * ownership of the vector, so it never writes to a destroyed one. Logging has a single sink, so a
 * second capture takes over from the first, and destroying either shuts logging down.
 */
#include "tests/support/LogCapture.h"

namespace NTestEnvironment {

VLogCapture::VLogCapture() : mpEntries(std::make_shared<std::vector<Logging::VEntry>>()) {
    Logging::Initialize([entries = mpEntries](const Logging::VEntry& entry) { entries->push_back(entry); });
}

VLogCapture::~VLogCapture() {
    Logging::Shutdown();
}

::testing::AssertionResult LoggedOnceWith(const VLogCapture& log, const std::vector<std::wstring>& parts) {
    const std::vector<Logging::VEntry>& entries = log.Entries();
    // With no parts the log must be empty, and the loop below then never touches entries[0].
    const std::size_t expected = parts.empty() ? 0 : 1;
    if (entries.size() != expected) {
        return ::testing::AssertionFailure() << entries.size() << " entries logged, expected " << expected;
    }
    for (const std::wstring& part : parts) {
        if (entries[0].text.find(part) == std::wstring::npos) {
            return ::testing::AssertionFailure() << "the entry " << ::testing::PrintToString(entries[0].text)
                                                 << " lacks " << ::testing::PrintToString(part);
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace NTestEnvironment

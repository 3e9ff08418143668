#include "tests/support/LogCapture.h"

namespace NTestEnvironment {

VLogCapture::VLogCapture() : mpEntries(std::make_shared<std::vector<Logging::VEntry>>()) {
    Logging::Initialize([entries = mpEntries](const Logging::VEntry& entry) { entries->push_back(entry); });
}

VLogCapture::~VLogCapture() {
    Logging::Shutdown();
}

}  // namespace NTestEnvironment

// Log entries collected for a test.
#pragma once

#include <memory>
#include <vector>

#include "host/logging/Logging.h"

namespace NTestEnvironment {

// Collects log entries while it lives.
class VLogCapture {
public:
    VLogCapture();
    ~VLogCapture();
    VLogCapture(const VLogCapture&) = delete;
    VLogCapture& operator=(const VLogCapture&) = delete;
    const std::vector<Logging::VEntry>& Entries() const { return *mpEntries; }

private:
    std::shared_ptr<std::vector<Logging::VEntry>> mpEntries;
};

}  // namespace NTestEnvironment

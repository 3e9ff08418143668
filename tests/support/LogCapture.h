// Log entries collected for a test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "standins/logging/Logging.h"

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

// Succeeds when `parts` is empty and nothing was logged, or when exactly one
// entry was logged and its text holds every one of `parts`.
::testing::AssertionResult LoggedOnceWith(const VLogCapture& log, const std::vector<std::wstring>& parts);

}  // namespace NTestEnvironment

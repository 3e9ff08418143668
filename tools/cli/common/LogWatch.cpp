#include "tools/cli/common/LogWatch.h"

#include <atomic>

#include "standins/logging/Logging.h"

namespace NLogWatch {
namespace {

std::atomic<unsigned long> gErrors{0};

}  // namespace

VScope::VScope() {
    Logging::Initialize([](const Logging::VEntry& entry) {
        if (entry.level == Logging::Error) {
            ++gErrors;
        }
        Logging::WriteToStandardError(entry);
    });
}

VScope::~VScope() {
    Logging::Shutdown();
}

unsigned long ErrorCount() {
    return gErrors.load();
}

}  // namespace NLogWatch

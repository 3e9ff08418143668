// Stand-in for the host's logging library. One process-wide sink receives
// every entry while logging is initialised; without a sink of the host's own,
// entries go to standard error as lines "file:line: level code: text", in
// UTF-8 (UTF-16 to a Windows console).
//
// The sink is called without any lock held, so it may log itself, and a
// Shutdown or Initialize on another thread never waits for a sink to return.
#include "standins/logging/Logging.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Console.h"
#include "platform/Unicode.h"

namespace {

struct VLogState {
    std::mutex mutex;
    std::shared_ptr<const Logging::VSink> pSink;  // null while not initialised
};

VLogState& State() {
    // Never destroyed: logging stays usable during static destruction.
    static VLogState* const pState = new VLogState;
    return *pState;
}

const char* LevelName(Logging::VLevel level) {
    switch (level) {
        case Logging::Error:
            return "error";
        case Logging::Warning:
            return "warning";
        case Logging::Info:
            return "info";
        case Logging::Debug:
            return "debug";
    }
    return nullptr;
}

}  // namespace

namespace Logging {

void WriteToStandardError(const Logging::VEntry& entry) {
    std::string prefix = entry.file + ":" + std::to_string(entry.line) + ": ";
    if (const char* pName = LevelName(entry.level)) {
        prefix += pName;
    } else {
        prefix += "level " + std::to_string(static_cast<unsigned int>(entry.level));
    }
    prefix += " " + std::to_string(entry.code) + ": ";
    // One line end: the text's own, or the one the platform adds.
    std::wstring_view text = entry.text;
    if (!text.empty() && text.back() == L'\n') {
        text.remove_suffix(1);
    }
    NPlatform::WriteLine(NPlatform::VStandardStream::Error, NPlatform::WideFromUtf8(prefix) + std::wstring(text));
}

void Initialize(VSink sink) {
    auto pSink = std::make_shared<const VSink>(sink ? std::move(sink) : VSink(WriteToStandardError));
    VLogState& state = State();
    std::shared_ptr<const VSink> pPrevious;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        pPrevious = std::exchange(state.pSink, std::move(pSink));
    }
    // pPrevious goes here, outside the lock.
}

void Shutdown() {
    VLogState& state = State();
    std::shared_ptr<const VSink> pPrevious;
    {
        const std::lock_guard<std::mutex> lock(state.mutex);
        pPrevious = std::move(state.pSink);
    }
}

bool LoggingIsInitialized() {
    VLogState& state = State();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.pSink != nullptr;
}

void Log(const char* file, unsigned long line, unsigned long code, VLevel level, const wchar_t* text) {
    std::shared_ptr<const VSink> pSink;
    {
        VLogState& state = State();
        const std::lock_guard<std::mutex> lock(state.mutex);
        pSink = state.pSink;
    }
    if (!pSink) {
        return;
    }
    const VEntry entry{file ? file : "", line, code, level, text ? text : L""};
    (*pSink)(entry);
}

}  // namespace Logging

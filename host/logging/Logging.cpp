// Stand-in for the host's logging library. One process-wide sink receives
// every entry while logging is initialised; without a sink of the host's own,
// entries go to standard error as UTF-8 lines "file:line: level code: text".
//
// The sink is called without any lock held, so it may log itself, and a
// Shutdown or Initialize on another thread never waits for a sink to return.
#include "host/logging/Logging.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Platform.h"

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

std::string ToUtf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr,
                        nullptr);
    return result;
}

// Writes the bytes to standard error through the file descriptor, so that
// the orientation glibc gave stderr (narrow or wide) does not matter.
void WriteToStandardError(const std::string& line) {
    std::cerr.flush();
    std::wcerr.flush();
    std::clog.flush();
    std::wclog.flush();
    std::fflush(stderr);
    const char* pData = line.data();
    std::size_t size = line.size();
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, pData, size);
        if (written > 0) {
            pData += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd waitFor{STDERR_FILENO, POLLOUT, 0};
            if (::poll(&waitFor, 1, -1) < 0 && errno != EINTR) {
                return;
            }
        } else {
            return;  // nowhere to report a failing standard error
        }
    }
}

void StandardErrorSink(const Logging::VEntry& entry) {
    std::string line = entry.file + ":" + std::to_string(entry.line) + ": ";
    if (const char* pName = LevelName(entry.level)) {
        line += pName;
    } else {
        line += "level " + std::to_string(static_cast<unsigned int>(entry.level));
    }
    line += " " + std::to_string(entry.code) + ": " + ToUtf8(entry.text);
    if (line.back() != '\n') {
        line.push_back('\n');
    }
    WriteToStandardError(line);
}

}  // namespace

namespace Logging {

void Initialize(VSink sink) {
    auto pSink = std::make_shared<const VSink>(sink ? std::move(sink) : VSink(StandardErrorSink));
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

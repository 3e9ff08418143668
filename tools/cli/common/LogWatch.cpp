/*
 * Installs a callback in the logging library that counts error entries and then writes every entry
 * in one of two forms. The counter and the switch between the forms are shared by the whole
 * process, and atomic, since entries may be logged on several threads.
 */
#include "tools/cli/common/LogWatch.h"

#include <atomic>
#include <string>
#include <string_view>

#include "platform/Console.h"
#include "standins/logging/Logging.h"

namespace NLogWatch {
namespace {

// Not reset when a scope begins or ends, so the count runs on across scopes.
std::atomic<unsigned long> gErrors{0};
std::atomic<bool> gShowPositions{false};

const wchar_t* LevelName(Logging::VLevel level) {
    switch (level) {
        case Logging::Error:
            return L"error";
        case Logging::Warning:
            return L"warning";
        case Logging::Info:
            return L"info";
        case Logging::Debug:
            return L"debug";
    }
    return L"message";
}

void WriteForTheUser(const Logging::VEntry& entry) {
    std::wstring line = L"lumivar: ";
    line += LevelName(entry.level);
    line += L' ';
    line += std::to_wstring(entry.code);
    line += L": ";
    std::wstring_view text = entry.text;
    // Drops one line feed at the end, so that "failed\n" is written as "failed"; line feeds
    // further in are kept.
    if (!text.empty() && text.back() == L'\n') {
        text.remove_suffix(1);
    }
    line += text;
    NPlatform::WriteLine(NPlatform::VStandardStream::Error, line);
}

}  // namespace

VScope::VScope() {
    Logging::Initialize([](const Logging::VEntry& entry) {
        // Counted before the form is chosen, so both forms give the same count.
        if (entry.level == Logging::Error) {
            ++gErrors;
        }
        if (gShowPositions.load()) {
            Logging::WriteToStandardError(entry);
        } else {
            WriteForTheUser(entry);
        }
    });
}

VScope::~VScope() {
    Logging::Shutdown();
}

void ShowSourcePositions(bool show) {
    gShowPositions.store(show);
}

unsigned long ErrorCount() {
    return gErrors.load();
}

}  // namespace NLogWatch

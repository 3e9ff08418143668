// Modules of the Windows platform layer: LoadLibraryExW and the module of an
// address.
#include <string>
#include <system_error>

#include "platform/Modules.h"
#include "platform/Unicode.h"
#include "platform/Win32.h"

namespace NPlatform {

namespace {

// The system's text for `error`, without its line end.
std::wstring SystemMessage(DWORD error) {
    wchar_t* pText = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<LPWSTR>(&pText), 0, nullptr);
    std::wstring text = length != 0 && pText != nullptr ? std::wstring(pText, length) : std::wstring();
    LocalFree(pText);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    return text.empty() ? L"error " + std::to_wstring(error) : text;
}

}  // namespace

VModule::VModule(const std::filesystem::path& file) : mpHandle(nullptr) {
    // LOAD_WITH_ALTERED_SEARCH_PATH looks for the module's dependencies in
    // its own directory first; it needs an absolute name.
    std::error_code ignored;
    const std::filesystem::path full = std::filesystem::absolute(file, ignored).make_preferred();
    // A missing file or dependency is reported to the caller, not in a
    // dialog box.
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    const HMODULE module =
        file.empty() ? nullptr : LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = file.empty() ? ERROR_INVALID_NAME : GetLastError();
    SetThreadErrorMode(previousMode, nullptr);
    mpHandle = module;
    if (module == nullptr) {
        mError = Utf8FromWide((file.empty() ? std::wstring(L"(empty name)") : file.wstring()) + L": " +
                              SystemMessage(error));
    }
}

VModule::~VModule() {
    if (mpHandle != nullptr) {
        FreeLibrary(static_cast<HMODULE>(mpHandle));
    }
}

VModule::VAnyFunction VModule::Address(const char* name) const {
    if (mpHandle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<VAnyFunction>(GetProcAddress(static_cast<HMODULE>(mpHandle), name));
}

std::filesystem::path FileHolding(const void* pAddress) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(pAddress), &module)) {
        return {};
    }
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return {};
        }
        // A name that fills the buffer may have been cut.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace NPlatform

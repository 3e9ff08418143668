// The process environment on Windows, in UTF-16: the C runtime's copy and
// the system's (which child processes and GetTempPathW read) change together.
#include "tests/support/ScopedEnv.h"

#include <stdlib.h>

#include "tests/support/windows/WideText.h"

namespace NTestEnvironment {

namespace {

void SetVariable(const std::string& name, const std::string* pValue) {
    const std::wstring wideName = WideFromUtf8(name);
    if (pValue != nullptr && !pValue->empty()) {
        _wputenv_s(wideName.c_str(), WideFromUtf8(*pValue).c_str());
        SetEnvironmentVariableW(wideName.c_str(), WideFromUtf8(*pValue).c_str());
    } else {
        // Windows has no empty variables: an empty value removes it.
        _wputenv_s(wideName.c_str(), L"");
        SetEnvironmentVariableW(wideName.c_str(), nullptr);
    }
}

}  // namespace

VScopedEnv::VScopedEnv(std::string name) : mName(std::move(name)) {
    if (const wchar_t* pPrevious = ::_wgetenv(WideFromUtf8(mName).c_str())) {
        mPrevious = Utf8FromWide(pPrevious);
    }
}

VScopedEnv::~VScopedEnv() {
    SetVariable(mName, mPrevious ? &*mPrevious : nullptr);
}

void VScopedEnv::Set(const std::string& value) const {
    SetVariable(mName, &value);
}

void VScopedEnv::Unset() const {
    SetVariable(mName, nullptr);
}

}  // namespace NTestEnvironment

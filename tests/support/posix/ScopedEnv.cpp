/*
 * Remembers an environment variable at construction and restores it at destruction, whatever Set
 * and Unset did in between.
 */
#include "tests/support/ScopedEnv.h"

#include <stdlib.h>

namespace NTestEnvironment {

VScopedEnv::VScopedEnv(std::string name) : mName(std::move(name)) {
    if (const char* pPrevious = ::getenv(mName.c_str())) {
        mPrevious = pPrevious;
    }
}

VScopedEnv::~VScopedEnv() {
    // A variable that did not exist before is removed, not left behind empty.
    if (mPrevious) {
        ::setenv(mName.c_str(), mPrevious->c_str(), 1);
    } else {
        ::unsetenv(mName.c_str());
    }
}

void VScopedEnv::Set(const std::string& value) const {
    ::setenv(mName.c_str(), value.c_str(), 1);
}

void VScopedEnv::Unset() const {
    ::unsetenv(mName.c_str());
}

}  // namespace NTestEnvironment

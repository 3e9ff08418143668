#include "tests/support/RenderEnvironment.h"

#include <gtest/gtest.h>

#include "tests/support/System.h"

namespace NTestEnvironment {

// mTemp is declared first because mTmpDir needs its path. Destruction runs backwards, so both
// variables are restored before the directory goes.
VRenderEnvironment::VRenderEnvironment(const std::string& tempInfix)
    : mTemp(tempInfix), mComSpec("ComSpec", InterpreterPath()), mTmpDir(kTempDirVariable, mTemp.Path().string()) {}

void RequireDot() {
    if (!OnPath("dot")) {
        FAIL() << "The layout tool 'dot' is not on PATH. Install Graphviz (scripts/install-deps.sh does).";
    }
}

}  // namespace NTestEnvironment

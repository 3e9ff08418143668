#include "tests/support/RenderEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace NTestEnvironment {

namespace {

bool OnPath(const std::string& program) {
    const char* pPath = std::getenv("PATH");
    if (pPath == nullptr) {
        return false;
    }
    std::stringstream directories(pPath);
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

VRenderEnvironment::VRenderEnvironment(const std::string& tempInfix)
    : mTemp(tempInfix), mComSpec("ComSpec", InterpreterPath()), mTmpDir("TMPDIR", mTemp.Path().string()) {}

std::string InterpreterPath() {
#ifdef LUMIVAR_INTERPRETER
    return LUMIVAR_INTERPRETER;
#else
    return "lumivar-cmd-was-not-built";
#endif
}

void RequireDot() {
    if (!OnPath("dot")) {
        FAIL() << "The layout tool 'dot' is not on PATH. Install Graphviz (scripts/install-deps.sh does).";
    }
}

}  // namespace NTestEnvironment

// What renderings with the real tools need: the project's command
// interpreter, the layout tool on PATH and a private temporary directory.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"

namespace NTestEnvironment {

// Points "ComSpec" at the project's command interpreter and "TMPDIR" at a
// fresh scratch directory for the scope.
class VRenderEnvironment {
public:
    explicit VRenderEnvironment(const std::string& tempInfix = "");
    const std::filesystem::path& TempDir() const { return mTemp.Path(); }

private:
    VScratchDir mTemp;
    VScopedEnv mComSpec;
    VScopedEnv mTmpDir;
};

// The interpreter's path, as built with the tests.
std::string InterpreterPath();

// Fails the calling test (fatally) unless the layout tool `dot` is on PATH.
void RequireDot();

}  // namespace NTestEnvironment

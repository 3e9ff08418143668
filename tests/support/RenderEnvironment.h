// What renderings with the real tools need: the project's command
// interpreter, the layout tool on PATH and a private temporary directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/System.h"

namespace NTestEnvironment {

// Points "ComSpec" at the command interpreter (InterpreterPath) and the
// temporary directory (kTempDirVariable) at a fresh scratch directory for the
// scope.
class VRenderEnvironment {
public:
    explicit VRenderEnvironment(const std::string& tempInfix = "");
    const std::filesystem::path& TempDir() const { return mTemp.Path(); }
    // What a rendering leaves in the temporary directory: only the lock file
    // renderings take turns on.
    bool HoldsOnlyTheLockFile() const { return mTemp.FileNames() == std::vector<std::string>{"lumivar.lock"}; }
    std::vector<std::string> TempFileNames() const { return mTemp.FileNames(); }

private:
    VScratchDir mTemp;
    VScopedEnv mComSpec;
    VScopedEnv mTmpDir;
};

// Fails the calling test (fatally) unless the layout tool `dot` is on PATH.
void RequireDot();

}  // namespace NTestEnvironment

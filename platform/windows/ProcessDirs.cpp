// Directories of one process of the Windows platform layer.
#include "platform/ProcessDirs.h"

#include <string>

#include "platform/Win32.h"

namespace NPlatform {

unsigned long CurrentProcessId() {
    return GetCurrentProcessId();
}

bool ProcessRuns(unsigned long id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        // A process the user may not open runs; one that is gone cannot be
        // opened at all.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

bool MakePrivateDirectory(const std::filesystem::path& dir) {
    // The user's temporary directory is the user's own; what is made in it
    // inherits its access rights.
    return CreateDirectoryW(dir.c_str(), nullptr) != FALSE;
}

bool SetTempDirectory(const std::filesystem::path& dir) {
    // GetTempPathW reads TMP first, then TEMP.
    return SetEnvironmentVariableW(L"TMP", dir.c_str()) != FALSE &&
           SetEnvironmentVariableW(L"TEMP", dir.c_str()) != FALSE;
}

std::string TempDirectoryProblem() {
    if (GetTempPathW(0, nullptr) != 0) {
        return {};
    }
    return "the system names no temporary directory (GetTempPathW failed with error " + std::to_string(GetLastError()) +
           ")";
}

}  // namespace NPlatform

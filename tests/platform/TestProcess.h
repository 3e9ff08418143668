// Test helpers around CreateProcessW: starting a program as the component
// does, handles closed at the end of a scope, and an inherited pipe whose
// closing ends a child waiting on it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/Win32.h"

namespace NTestProcess {

// CreateProcessW with the component's arguments; `commandLine` null passes
// no command line.
inline BOOL Start(const std::wstring& program, const std::wstring* pCommandLine, PROCESS_INFORMATION& info,
                  const wchar_t* pDirectory = nullptr) {
    std::vector<wchar_t> line;
    if (pCommandLine) {
        line.assign(pCommandLine->begin(), pCommandLine->end());
        line.push_back(L'\0');
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    info = PROCESS_INFORMATION{};
    return CreateProcessW(program.c_str(), pCommandLine ? line.data() : nullptr, nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS, nullptr, pDirectory, &startup, &info);
}

inline BOOL Start(const std::wstring& program, const std::wstring& commandLine, PROCESS_INFORMATION& info,
                  const wchar_t* pDirectory = nullptr) {
    return Start(program, &commandLine, info, pDirectory);
}

// Closes both handles of a started process when the scope ends, unless the
// test closed them itself (and set them to null).
class VHandles {
public:
    explicit VHandles(PROCESS_INFORMATION& info) : mInfo(info) {}
    ~VHandles() {
        if (mInfo.hProcess) {
            CloseHandle(mInfo.hProcess);
        }
        if (mInfo.hThread) {
            CloseHandle(mInfo.hThread);
        }
    }
    VHandles(const VHandles&) = delete;
    VHandles& operator=(const VHandles&) = delete;

private:
    PROCESS_INFORMATION& mInfo;
};

// A pipe whose read end children inherit: a helper started with
// "wait-fd N" runs until End() closes the write end.
class VHoldPipe {
public:
    VHoldPipe() {
        if (::pipe2(mFds, O_CLOEXEC) == 0) {
            ::fcntl(mFds[0], F_SETFD, 0);  // the read end is inherited
        } else {
            mFds[0] = mFds[1] = -1;
        }
    }
    ~VHoldPipe() {
        End();
        if (mFds[0] >= 0) {
            ::close(mFds[0]);
        }
    }
    VHoldPipe(const VHoldPipe&) = delete;
    VHoldPipe& operator=(const VHoldPipe&) = delete;

    bool Valid() const { return mFds[0] >= 0; }
    std::wstring Job() const {
        const std::string job = "wait-fd " + std::to_string(mFds[0]);
        return std::wstring(job.begin(), job.end());
    }
    void End() {
        if (mFds[1] >= 0) {
            ::close(mFds[1]);
            mFds[1] = -1;
        }
    }

private:
    int mFds[2] = {-1, -1};
};

inline std::wstring Helper() {
    const std::string path = LUMIVAR_PLATFORM_HELPER;
    return std::wstring(path.begin(), path.end());
}

}  // namespace NTestProcess

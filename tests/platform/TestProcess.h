// Test helpers around NPlatform::VCommandProcess: starting a program as the
// component starts its interpreter, and an inherited pipe whose closing ends
// a child waiting on it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CommandProcess.h"

namespace NTestProcess {

// Starts `program` with `commandLine` as its one argument.
inline bool Start(NPlatform::VCommandProcess& process, const std::wstring& program, const std::wstring& commandLine) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    return process.Start(program, line.data());
}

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

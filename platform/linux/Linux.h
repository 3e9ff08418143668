// Declarations the files of the Linux platform layer share, one file per
// concern: TextCodecs, Environment, Console, Processes, Spawn, Messages,
// Wait, Cursors. Internal to the library; nothing here is exported.
//
// Wide text is UTF-16 held in wchar_t (32 bits here): every unit is at most
// 0xFFFF and characters beyond the Basic Multilingual Plane are surrogate
// pairs. A wchar_t above 0xFFFF (or negative) in input is treated as invalid.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Win32.h"

namespace NLinuxPlatform {

// ---- Text codecs (TextCodecs.cpp)

// UTF-16 -> UTF-8, replacing what is invalid; `pValid`, when given, tells
// whether the input was valid UTF-16.
std::string Utf16ToUtf8(const wchar_t* p, std::size_t n, bool* pValid = nullptr);

// UTF-8 -> UTF-16, replacing what is invalid; `pValid` as above.
std::wstring Utf8ToUtf16(const char* p, std::size_t n, bool* pValid = nullptr);

// ---- Handles and processes (Processes.cpp)

// A fresh number for a handle or window: a multiple of 4, as Windows handles
// are, and never 0. Handles and windows draw from the same counter, so no
// HWND equals a HANDLE, and numbers are never reused.
std::uintptr_t NewObjectNumber();

// A started child, owning its pidfd: readable once the child has ended.
// Destroying it closes the pidfd and reaps the child, now or when it ends.
class VChildProcess {
public:
    VChildProcess(pid_t pid, int pidFd) : mPid(pid), mPidFd(pidFd) {}
    ~VChildProcess();
    VChildProcess(const VChildProcess&) = delete;
    VChildProcess& operator=(const VChildProcess&) = delete;

    pid_t Pid() const { return mPid; }
    int PidFd() const { return mPidFd; }

private:
    void Reap() const noexcept;

    pid_t mPid;
    int mPidFd;
};

// The child behind a process handle; null for anything else.
std::shared_ptr<VChildProcess> FindChild(HANDLE handle);

// A process handle for a child started elsewhere in the layer, which takes
// over `pidFd`; CloseHandle on it reaps the child, now or when it ends.
// Null (the child is then ended and reaped, the descriptor closed) when no
// handle can be had.
HANDLE AdoptChild(pid_t pid, int pidFd);

// Waits for the child `pid` to end and reaps it.
void ReapChild(pid_t pid);
// Ends the child `pid` and reaps it: a child that was started but cannot be
// handed out.
void AbandonChild(pid_t pid);

// ---- Program starts (Spawn.cpp)

// How StartProgram prepares the child before its exec.
struct VStartOptions {
    // The child's working directory; null: the caller's.
    const char* pDirectory = nullptr;
    // The child leads a process group of its own.
    bool newProcessGroup = false;
    // Non-zero: the signal the child gets when the thread that started it
    // ends (killed outright included). `parent` is the caller's process id:
    // a child whose parent is another by the time the signal is armed (the
    // caller died first) does not run the program.
    int parentDeathSignal = 0;
    pid_t parent = 0;
    // Descriptors that become the child's standard input, output and error
    // (each above 2); -1 leaves that stream as the caller's.
    int standardStreams[3] = {-1, -1, -1};
};

// Whether every stream StartProgram is to give the child is a descriptor
// above the standard three, or -1.
inline bool StandardStreamsAreValid(const VStartOptions& options) {
    for (const int from : options.standardStreams) {
        if (from >= 0 && from <= 2) {
            return false;
        }
    }
    return true;
}

struct VStartedChild {
    pid_t pid;
    int pidFd;  // close-on-exec; the caller owns it
};

// Starts `pProgram`, used as given (no PATH search), with `argv` and `envp`,
// without copying the caller's memory. The child starts with no signal
// blocked, every signal the caller catches at its default and those it
// ignores still ignored, and the caller's descriptors but those marked
// close-on-exec. False, with errno set, when it did not start, a failed exec
// included (that child is reaped).
bool StartProgram(const char* pProgram, char* const argv[], char* const envp[], const VStartOptions& options,
                  VStartedChild* pStarted);

// ---- Message queues (Messages.cpp)

// A thread's posted messages in order, with an eventfd that is readable
// exactly while messages are waiting, so the wait can sleep on it. Any thread
// may post; the owner alone reads.
class VMessageQueue {
public:
    // Throws std::system_error when no eventfd can be had.
    VMessageQueue();
    ~VMessageQueue();
    VMessageQueue(const VMessageQueue&) = delete;
    VMessageQueue& operator=(const VMessageQueue&) = delete;

    int WakeFd() const { return mWakeFd; }

    // Caller holds the window table's lock when the message is for a window,
    // so that it cannot be destroyed between the lookup and the posting.
    bool Post(const MSG& message);
    bool Peek(MSG* pMessage, HWND hWnd, UINT filterMin, UINT filterMax, bool remove);
    bool HasMessages();
    void DropMessagesFor(HWND hWnd);

    // The owner thread has ended: nothing more is posted or kept.
    void Close();

private:
    void Signal() const;
    void Reset() const;

    std::mutex mMutex;
    std::deque<MSG> mMessages;
    bool mAlive = true;
    int mWakeFd;
};

// The calling thread's queue, made at first use; null when none can be had.
std::shared_ptr<VMessageQueue> CallingThreadQueue();

}  // namespace NLinuxPlatform

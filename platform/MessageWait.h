// What the user-interface thread does while it waits.
#pragma once

#include <mutex>

#include "platform/PlatformExport.h"

namespace NPlatform {

// What a wait of the user-interface thread does when input arrives: shows
// the wait cursor and dispatches every message in the calling thread's queue.
LUMIVAR_PLATFORM_API void DispatchWaitingMessages();

// Locks `mutex`. A thread that owns windows waits dispatching its messages,
// as a command's wait does, so that a thread sending it a message meanwhile
// is not kept waiting; other threads simply block.
LUMIVAR_PLATFORM_API void LockDispatchingMessages(std::mutex& mutex);

}  // namespace NPlatform

// What the user-interface thread does while it waits.
#pragma once

#include "platform/PlatformExport.h"

namespace NPlatform {

// What a wait of the user-interface thread does when input arrives: shows
// the wait cursor and dispatches every message in the calling thread's queue.
LUMIVAR_PLATFORM_API void DispatchWaitingMessages();

}  // namespace NPlatform

// Every header of the platform layer at once, for code that has not yet
// moved to the headers of the concepts it uses. New code includes those:
// Win32.h for the Windows look-alike, Unicode.h for UTF-8 and UTF-16, and
// one header for each of the layer's own operations.
#pragma once

#include "platform/Arguments.h"
#include "platform/CommandProcess.h"
#include "platform/Console.h"
#include "platform/FileTimes.h"
#include "platform/MessageWait.h"
#include "platform/Modules.h"
#include "platform/NarrowPaths.h"
#include "platform/PrivateFiles.h"
#include "platform/ProcessDirs.h"
#include "platform/ProgramRun.h"
#include "platform/Unicode.h"
#include "platform/WidePath.h"
#include "platform/Win32.h"

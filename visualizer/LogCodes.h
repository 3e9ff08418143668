// The codes of the component's log entries. Hosts may tell the entries apart
// by them, so a code keeps its number.
#pragma once

namespace NLogCodes {

// The command interpreter named by "ComSpec" is not set.
inline constexpr unsigned long kMissingInterpreter = 1;
// A command whose interpreter could not be started, or that failed, was
// ended by a signal or by the time limit.
inline constexpr unsigned long kCommandFailed = 2;
// A layout run whose output gave the position of no node.
inline constexpr unsigned long kLayoutUnread = 3;
// A path that cannot be passed between quotes on a command line.
inline constexpr unsigned long kPathRefused = 4;
// The layout output file could not be made (something else holds its name).
inline constexpr unsigned long kLayoutFile = 5;

}  // namespace NLogCodes

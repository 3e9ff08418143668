// Exit statuses of the lumivar command.
#pragma once

namespace NExitStatus {

inline constexpr int Success = 0;
// Rendering was refused by the component, or the layout tool wrote no image.
inline constexpr int NoImage = 1;
// lumivar check: findings at error level (or warnings, as errors).
inline constexpr int Findings = 1;
// lumivar diff with --fail-on-diff: the behaviour changed.
inline constexpr int Changes = 1;
// A bad command line or a bad description file; nothing was written.
inline constexpr int Usage = 2;
// lumivar diff --format html: a drawing of the page could not be drawn; the
// page was written, saying which.
inline constexpr int PageIncomplete = 3;

}  // namespace NExitStatus

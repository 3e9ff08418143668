#!/usr/bin/env bash
# Compiles the component's sources and the Windows side of the platform layer
# against the Windows headers of the MinGW-w64 cross compiler, with warnings
# as errors: the same sources must keep building for Windows. Only the
# compiler's checks run; nothing is linked.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++-posix
if ! command -v "$compiler" > /dev/null; then
  echo "$compiler is missing; scripts/install-deps.sh installs it" >&2
  exit 1
fi

status=0
for source in visualizer/*.cpp Util/*.cpp platform/PlatformWindows.cpp platform/PlatformText.cpp; do
  if ! "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror -DLUMIVAR_BUILDING -I. -fsyntax-only "$source"; then
    echo "does not build for Windows: $source" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "component sources build for Windows"
exit "$status"

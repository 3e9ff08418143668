#!/usr/bin/env bash
# Prints the lines of C++ in the component (visualizer/ and Util/) and in
# all production code (everything outside tests/ and bench/), the figures
# docs/architecture.md leaves to this script so that they do not age there.
set -euo pipefail
cd "$(dirname "$0")/.."

lines() {
  find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inc' \) -print0 |
    xargs -0 cat | wc -l
}
component="$(lines visualizer Util)"
production="$(lines visualizer Util model platform standins tools)"
printf 'component (visualizer/, Util/): %d lines\n' "$component"
printf 'production code outside tests/ and bench/: %d lines, the component %d%% of it\n' \
  "$production" "$((component * 100 / production))"

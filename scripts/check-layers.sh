#!/usr/bin/env bash
# Fails when a source file includes a header of a layer it may not use.
# The layers and what each may include are drawn in docs/architecture.md;
# the table below is that drawing, and the two change together.
#
#   scripts/check-layers.sh [SOURCE_DIR]
#
# Every `#include "dir/..."` and `#include <dir/...>` naming a directory of
# the project is checked; system and third-party headers are not.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# A directory, and the directories (or single headers) besides itself its
# files may include.
# The longest matching directory decides; tests/ and bench/ may include
# everything and are not listed.
# The programs use the component through its exported interface, and share
# its quoting rule for command lines and its node IDs (visualizer/CommandText.h
# and visualizer/NodeIds.h say why).
cli_component="visualizer/VLumivar.h visualizer/CommandText.h visualizer/NodeIds.h"
# What the commands of lumivar share; a command's folder never includes
# another command's.
cli_shared="tools/cli/common tools/cli/options tools/cli/review"
declare -A allowed=(
  [platform]=""
  [standins/buffers]=""
  [standins/logging]="platform"
  [model]="platform"
  [Util]="standins/buffers platform"
  [visualizer]="Util model standins platform"
  [tools/cli]="${cli_component} model standins platform"
  [tools/cli/common]="tools/cli/options ${cli_component} model standins platform"
  [tools/cli/options]="tools/cli/common ${cli_component} model platform"
  [tools/cli/review]="tools/cli/common tools/cli/options visualizer/NodeIds.h model platform"
  [tools/cli/render]="${cli_shared} ${cli_component} model standins platform"
  [tools/cli/render-all]="${cli_shared} ${cli_component} model standins platform"
  [tools/cli/list]="${cli_shared} model platform"
  [tools/cli/check]="${cli_shared} model platform"
  [tools/cli/matrix]="${cli_shared} model platform"
  [tools/cli/path]="${cli_shared} model platform"
  [tools/cli/diff]="${cli_shared} ${cli_component} model standins platform"
  [tools/cli/server]="${cli_shared} ${cli_component} model standins platform"
  [tools/cli/serve]="tools/cli/server ${cli_shared} ${cli_component} model standins platform"
  [tools/cli/main]="tools/cli ${cli_component} model standins platform"
  [tools/interpreter]="platform/InterpreterProtocol.h"
)

# Headers a layer may not include although their directory is allowed: the
# model and the logging library convert text with platform/Unicode.h and
# use the layer's own operations by their headers, never the Windows
# look-alike (on Windows, <windows.h>).
declare -A forbidden=(
  [model]="platform/Win32.h"
  [standins/logging]="platform/Win32.h"
)

project_dirs="platform|standins|model|Util|visualizer|tools"

layer_of() {
  local path="$1" best="" dir
  for dir in "${!allowed[@]}"; do
    if [[ "$path" == "$dir"/* && ${#dir} -gt ${#best} ]]; then
      best="$dir"
    fi
  done
  printf '%s' "$best"
}

may_include() {
  local layer="$1" header="$2" dir
  for dir in ${forbidden[$layer]:-}; do
    [[ "$header" == "$dir" ]] && return 1
  done
  [[ "$header" == "$layer"/* ]] && return 0
  for dir in ${allowed[$layer]}; do
    [[ "$header" == "$dir"/* || "$header" == "$dir" ]] && return 0
  done
  return 1
}

failures=0
while IFS= read -r file; do
  layer="$(layer_of "$file")"
  [ -n "$layer" ] || continue
  while IFS= read -r header; do
    may_include "$layer" "$header" && continue
    echo "$file: includes $header, but $layer/ may include only ${allowed[$layer]:-itself}" \
         "${forbidden[$layer]:+and not ${forbidden[$layer]}} (docs/architecture.md)" >&2
    failures=$((failures + 1))
  done < <(sed -nE "s@^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]((${project_dirs})/[^\">]+)[\">].*@\1@p" "$file")
done < <(find platform standins model Util visualizer tools -type f \
           \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inc' \) | sort)

if [ "$failures" -ne 0 ]; then
  echo "$failures include(s) across the layers" >&2
  exit 1
fi
echo "layers: every include is allowed"

#!/usr/bin/env bash
# Packs examples/seat-heater/ (the package catalogue and its two ODX files)
# into the PDX package examples/seat-heater.pdx, a zip archive.
set -euo pipefail
cd "$(dirname "$0")/../examples/seat-heater"
rm -f ../seat-heater.pdx
cmake -E tar cf ../seat-heater.pdx --format=zip index.xml uds-protocol.odx-d seat-heater.odx-d

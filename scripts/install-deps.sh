#!/usr/bin/env bash
# Installs what building and testing need, from Debian packages. Does nothing
# when everything is present; otherwise installs the missing packages (as root,
# or through sudo).
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev clang-format-14 binutils file
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev libpugixml-dev libzip-dev libbz2-dev zlib1g-dev pkg-config
  libxml2-utils
  libcpp-httplib-dev libmicrohttpd-dev
  graphviz libgraphviz-dev fonts-dejavu-core chromium unzip
  g++-mingw-w64-x86-64-posix lld googletest wine64
)

# The browser test runs on Node.js and npm; Debian's packages serve where the
# machine has none of its own.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  run_as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update
"${run_as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
# lua5.4: the peer that bench/QzpRuntimeBench runs beside the QZP machine.
# python3: the charset tables' generator, which a test runs.
TARVEK_PACKAGES=(cmake ninja-build g++ make pkg-config binutils libgtest-dev libgmock-dev zlib1g-dev lua5.4 python3 liblapack-dev libblas-dev)
missing=()
for p in "${TARVEK_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tablaro need,
# but only those that are missing. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libsdl2-image-dev fonts-dejavu-core
  libboost-dev libboost-system-dev
  nlohmann-json3-dev libssl-dev libsqlite3-dev libpq-dev libcurl4-openssl-dev libhiredis-dev
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
)
# Servers the tests start themselves.
if [ "${1:-}" = "--test" ]; then
  PACKAGES+=(postgresql redis-server chromium)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing. Every preset
# builds with clang (which brings the libstdc++ headers); libbenchmark-dev is for bench/
# (SITEFALL_BENCH), the GoogleTest packages for the tests (SITEFALL_TESTS).
set -euo pipefail

PACKAGES=(
  cmake ninja-build clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libsdl2-dev libopenal-dev libenet-dev libpugixml-dev
  libcurl4-openssl-dev libfreetype-dev fonts-dejavu-core libpng-dev zlib1g-dev
  nlohmann-json3-dev
  libssl-dev libhiredis-dev redis-server
  librecast-dev
  libgl-dev libegl-dev libgl1-mesa-dri xvfb xauth
  python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
